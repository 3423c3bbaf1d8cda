#include "platform/TerminationSignals.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace platform {
namespace {

constexpr int kInterruptedStatus = 130;

bool StopSignals(sigset_t& set) {
  return sigemptyset(&set) == 0 && sigaddset(&set, SIGINT) == 0 && sigaddset(&set, SIGTERM) == 0;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onFirst)
    : onFirst_(std::move(onFirst)) {
  sigset_t set;
  if (!StopSignals(set) || pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
  watcher_ = std::thread([this, set] {
    int received = 0;
    // Woken now and then to notice the end of the program.
    const timespec poll{0, 200'000'000};
    while (!closing_) {
      if (sigtimedwait(&set, nullptr, &poll) < 0) continue;  // EAGAIN or EINTR
      if (++received > 1) _exit(kInterruptedStatus);
      onFirst_();
    }
  });
}

TerminationSignals::~TerminationSignals() {
  if (!watcher_.joinable()) return;
  closing_ = true;
  watcher_.join();
  sigset_t set;
  // A signal that arrived meanwhile is pending and ends the program as usual once unblocked.
  if (StopSignals(set)) static_cast<void>(pthread_sigmask(SIG_UNBLOCK, &set, nullptr));
}

}  // namespace platform
