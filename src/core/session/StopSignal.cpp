/*
 * Runs the registered interruptions once per stop request on a thread of the signal's own.
 * Registration, unregistration and the run of the interruptions all hold lock_, so an
 * Interruption's destructor waits while its callback is running.
 */
#include "session/StopSignal.h"

#include <algorithm>

namespace session {

StopSignal::~StopSignal() {
  Reset();
}

void StopSignal::Request() {
  const std::lock_guard stopper(stopperLock_);
  // The exchange makes every request after the first a no-op until Reset, so stopper_ is only
  // assigned once Reset has joined the earlier thread.
  if (requested_.exchange(true)) return;
  stopper_ = std::thread([this] {
    // Under the lock, so that no interruption runs after its owner has gone.
    const std::lock_guard guard(lock_);
    for (const Registered& registered : interruptions_)
      registered.interrupt();
  });
}

void StopSignal::Reset() {
  const std::lock_guard stopper(stopperLock_);
  if (stopper_.joinable()) stopper_.join();
  requested_ = false;
}

StopSignal::Interruption::Interruption(StopSignal& signal, std::function<void()> interrupt)
    : signal_(signal) {
  const std::lock_guard guard(signal_.lock_);
  id_ = signal_.nextId_++;
  // This runs under lock_ before the push, so the callback runs exactly once here and is never
  // also started by the stopper thread of this request.
  if (signal_.requested_) interrupt();
  signal_.interruptions_.push_back({id_, std::move(interrupt)});
}

StopSignal::Interruption::~Interruption() {
  const std::lock_guard guard(signal_.lock_);
  auto& all = signal_.interruptions_;
  all.erase(std::remove_if(all.begin(), all.end(),
                           [this](const Registered& registered) { return registered.id == id_; }),
            all.end());
}

}  // namespace session
