#pragma once

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>

namespace gui {

// Runs one piece of work at a time (the start-up, an update run) on a thread of its own, so
// that the window's thread stays free to repaint and take input.
class RunWorker final : public QObject {
  Q_OBJECT

 public:
  explicit RunWorker(QObject* parent = nullptr);
  // Waits for the work still under way (see WaitWithoutBlocking).
  ~RunWorker() override;

  // Starts work on the worker thread; false, doing nothing, while earlier work still runs.
  bool Start(std::function<void()> work);
  bool Busy() const { return thread_ != nullptr; }
  // Returns once the work has ended, handling the window's events meanwhile: the work may be
  // waiting for an answer from the window's thread.
  void WaitWithoutBlocking();

 signals:
  // On the window's thread, after everything the work handed to it.
  void Finished();

 private:
  void ThreadFinished();

  std::unique_ptr<QThread> thread_;
};

}  // namespace gui
