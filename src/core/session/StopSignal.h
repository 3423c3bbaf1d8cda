#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace session {

// The operator's request to stop a run. Any thread may make it; the run's thread checks it at
// its safe points (between statements, archive entries, transfer chunks) and ends there. What
// blocks the run meanwhile (a statement on the server, a transfer) registers an interruption,
// which the request calls at once from the requesting thread.
class StopSignal {
 public:
  StopSignal() = default;
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Marks the run to stop and calls every registered interruption.
  void Request();
  bool Requested() const { return requested_.load(); }
  // Forgets an earlier request, before a new run.
  void Reset() { requested_ = false; }

  // Keeps an interruption registered while it lives. A request made before registration
  // calls it at once.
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
};

}  // namespace session
