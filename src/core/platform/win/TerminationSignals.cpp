#include "platform/TerminationSignals.h"

#include <memory>
#include <mutex>

#include "platform/win/WideText.h"

namespace platform {
namespace {

constexpr UINT kInterruptedStatus = 130;
// The watcher wakes this often to notice the end of the program.
constexpr DWORD kPollMilliseconds = 200;

// What the console's handler hands to the watcher thread.
struct Mailbox {
  win::OwnedHandle wake{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  int received = 0;
};

// The console calls its handlers on a thread of its own and with no context argument, so the
// handler can reach the watcher only through a process-wide pointer: this one, the only one.
// One TerminationSignals at a time owns it; the mutex keeps the handler from using a mailbox
// while its owner lets it go.
struct Registration {
  std::mutex mutex;
  Mailbox* mailbox = nullptr;
};

Registration& Registered() {
  static Registration registration;
  return registration;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  {
    Registration& registration = Registered();
    const std::lock_guard lock(registration.mutex);
    if (registration.mailbox == nullptr) return FALSE;  // the system's handling: end now
    if (++registration.mailbox->received > 1) {
      // At once: nothing of this process runs any more, not even its exit handlers.
      if (!::TerminateProcess(::GetCurrentProcess(), kInterruptedStatus))
        ::ExitProcess(kInterruptedStatus);
    }
    if (!::SetEvent(registration.mailbox->wake.Get())) return FALSE;
  }
  // The system ends the process as soon as the handler of a closing console returns; held
  // here, the program gets the system's grace time to stop on its own.
  if (event == CTRL_CLOSE_EVENT) ::Sleep(INFINITE);
  return TRUE;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onFirst)
    : onFirst_(std::move(onFirst)) {
  auto mailbox = std::make_unique<Mailbox>();
  if (!mailbox->wake.Valid()) return;
  Mailbox* const box = mailbox.get();
  watcher_ = std::thread([this, mailbox = std::move(mailbox)] {
    while (!closing_) {
      if (::WaitForSingleObject(mailbox->wake.Get(), kPollMilliseconds) == WAIT_OBJECT_0 &&
          !closing_) {
        onFirst_();
      }
    }
  });
  {
    Registration& registration = Registered();
    const std::lock_guard lock(registration.mutex);
    if (registration.mailbox == nullptr && ::SetConsoleCtrlHandler(&OnConsoleEvent, TRUE)) {
      registration.mailbox = box;
      return;
    }
  }
  // Another one holds the console's events, or they cannot be had: no watcher.
  closing_ = true;
  watcher_.join();
}

TerminationSignals::~TerminationSignals() {
  if (!watcher_.joinable()) return;
  {
    Registration& registration = Registered();
    const std::lock_guard lock(registration.mutex);
    registration.mailbox = nullptr;
    static_cast<void>(::SetConsoleCtrlHandler(&OnConsoleEvent, FALSE));
  }
  closing_ = true;
  watcher_.join();
}

}  // namespace platform
