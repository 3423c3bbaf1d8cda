#pragma once

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>

#include "WindowThread.h"

namespace gui {

// Runs one piece of work at a time (the start-up, an update run, a restore, a connection test)
// on a thread of its own, so that the window's thread stays free to repaint and take input.
class RunWorker final : public QObject, public window::Worker {
  Q_OBJECT

 public:
  RunWorker() = default;
  // Waits for the work still under way (see WaitWithoutBlocking).
  ~RunWorker() override;

  bool Start(std::function<void()> work, std::function<void()> ended) override;
  bool Busy() const override { return thread_ != nullptr; }
  void WaitWithoutBlocking() override;

 signals:
  // On the window's thread, after the work's end was handled.
  void Finished();

 private:
  void ThreadFinished();

  std::unique_ptr<QThread> thread_;
  std::function<void()> ended_;
};

}  // namespace gui
