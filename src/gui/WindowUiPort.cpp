/*
 * Forwards a session UI port's calls to the window's thread: display updates are posted without
 * waiting, boxes block the caller until answered, and calls made on the window's thread run at
 * once.
 */
#include "WindowUiPort.h"

#include <QThread>

namespace gui {

WindowUiPort::WindowUiPort(session::UiPort& window, QObject* parent)
    : QObject(parent), window_(window) {}

bool WindowUiPort::OnWindowThread() const {
  return QThread::currentThread() == thread();
}

template <typename Call>
void WindowUiPort::Queue(Call call) {
  // Posting from the window's own thread would delay the call until the event loop runs again.
  if (OnWindowThread()) {
    call();
    return;
  }
  // Posted events to one receiver are delivered in the order they were posted.
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

template <typename Call>
auto WindowUiPort::Ask(Call call) {
  using Answer = decltype(call());
  // A blocking queued call into the caller's own thread would deadlock.
  if (OnWindowThread()) return call();
  if constexpr (std::is_void_v<Answer>) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::BlockingQueuedConnection);
  } else {
    Answer answer{};
    // Capturing answer and call by reference holds because the worker stays blocked until the
    // lambda has run.
    QMetaObject::invokeMethod(
        this, [&answer, &call] { answer = call(); }, Qt::BlockingQueuedConnection);
    return answer;
  }
}

void WindowUiPort::AppendLine(const std::string& line) {
  // The line is copied, since the worker returns at once and its string may be gone.
  Queue([this, line] { window_.AppendLine(line); });
}

void WindowUiPort::ClearLines() {
  Queue([this] { window_.ClearLines(); });
}

void WindowUiPort::ShowPercent(int percent) {
  Queue([this, percent] { window_.ShowPercent(percent); });
}

void WindowUiPort::Warning(const std::string& text) {
  Ask([this, &text] { window_.Warning(text); });
}

bool WindowUiPort::Confirm(const std::string& text) {
  return Ask([this, &text] { return window_.Confirm(text); });
}

void WindowUiPort::Error(const std::string& text) {
  Ask([this, &text] { window_.Error(text); });
}

bool WindowUiPort::RetryAfterError(const std::string& text, int attempt) {
  return Ask([this, &text, attempt] { return window_.RetryAfterError(text, attempt); });
}

void WindowUiPort::SetRunControlsEnabled(bool enabled) {
  Queue([this, enabled] { window_.SetRunControlsEnabled(enabled); });
}

void WindowUiPort::ProcessEvents() {
  if (OnWindowThread()) window_.ProcessEvents();
}

void WindowUiPort::Terminate() {
  Queue([this] { window_.Terminate(); });
}

}  // namespace gui
