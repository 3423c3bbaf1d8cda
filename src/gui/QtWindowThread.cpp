#include "QtWindowThread.h"

#include <QCoreApplication>
#include <QThread>
#include <utility>

namespace gui {

bool QtWindowThread::OnWindowThread() const {
  return QThread::currentThread() == thread();
}

void QtWindowThread::Post(std::function<void()> call) {
  // Posted events to one receiver are delivered in the order they were posted.
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void QtWindowThread::Call(const std::function<void()>& call) {
  QMetaObject::invokeMethod(
      this, [&call] { call(); }, Qt::BlockingQueuedConnection);
}

void QtWindowThread::ProcessEvents() {
  QCoreApplication::processEvents();
}

}  // namespace gui
