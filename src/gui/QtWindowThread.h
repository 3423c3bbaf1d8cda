#pragma once

#include <QObject>
#include <functional>

#include "WindowThread.h"

namespace gui {

// The one adapter that hands the worker's output to the window's thread through Qt's event
// queue: posted calls run in the order they were posted.
class QtWindowThread final : public QObject, public window::WindowThread {
 public:
  // Lives on the thread that creates it: the window's.
  QtWindowThread() = default;

  bool OnWindowThread() const override;
  void Post(std::function<void()> call) override;
  void Call(const std::function<void()>& call) override;
  void ProcessEvents() override;
};

}  // namespace gui
