#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace session {

// The operator's request to stop a run. Any thread may make it; the run's thread checks it at
// its safe points (between statements, archive entries, transfer chunks) and ends there. What
// blocks the run meanwhile (a statement on the server, a transfer) registers an interruption,
// which the request starts at once on a thread of the signal's own, so that the requester (the
// window) never waits for it.
class StopSignal {
 public:
  StopSignal() = default;
  // Waits for the interruptions under way.
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Marks the run to stop and starts every registered interruption.
  void Request();
  bool Requested() const { return requested_.load(); }
  // Forgets an earlier request, before a new run.
  void Reset();

  // Keeps an interruption registered while it lives; going waits for it to finish when it
  // runs. A request made before registration calls it at once, on the registering thread.
  class Interruption {
   public:
    Interruption(StopSignal& signal, std::function<void()> interrupt);
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

   private:
    StopSignal& signal_;
    int id_;
  };

 private:
  struct Registered {
    int id;
    std::function<void()> interrupt;
  };

  std::atomic<bool> requested_{false};
  std::mutex lock_;  // the registrations, and calls into them
  std::vector<Registered> interruptions_;
  int nextId_ = 0;
  std::mutex stopperLock_;
  std::thread stopper_;
};

}  // namespace session
