#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace platform {

// The terminal's interrupt and the system's termination request for a program without a
// window: the first one calls onFirst (from a thread of its own, so it may do anything a
// thread may), a second one ends the process at once with status 130. Create it before any
// other thread, so that every thread leaves these signals to it.
class TerminationSignals {
 public:
  explicit TerminationSignals(std::function<void()> onFirst);
  // Hands the signals back to the system's handling.
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // False when the signals could not be taken over (they keep their default: end at once).
  bool Active() const { return watcher_.joinable(); }

 private:
  std::function<void()> onFirst_;
  std::atomic<bool> closing_{false};
  std::thread watcher_;
};

}  // namespace platform
