#include "RunWorker.h"

#include <QEventLoop>
#include <utility>

namespace gui {

RunWorker::~RunWorker() {
  WaitWithoutBlocking();
}

bool RunWorker::Start(std::function<void()> work, std::function<void()> ended) {
  if (Busy()) return false;
  ended_ = std::move(ended);
  thread_.reset(QThread::create(std::move(work)));
  // Queued to this object's thread, behind whatever the work posted to it before ending.
  connect(thread_.get(), &QThread::finished, this, &RunWorker::ThreadFinished,
          Qt::QueuedConnection);
  thread_->start();
  return true;
}

void RunWorker::ThreadFinished() {
  // finished() comes just before the thread's very end.
  thread_->wait();
  thread_.reset();
  const auto ended = std::move(ended_);
  ended_ = nullptr;
  if (ended) ended();
  emit Finished();
}

void RunWorker::WaitWithoutBlocking() {
  if (!Busy()) return;
  QEventLoop loop;
  connect(this, &RunWorker::Finished, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace gui
