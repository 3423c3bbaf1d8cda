#pragma once

#include <functional>
#include <vector>

#include "ControlGroup.h"
#include "WindowThread.h"

namespace window {

// The one owner of the window's background work (the start-up, a run, a restore, a connection
// test): one task at a time, its controls disabled meanwhile and set back as they were.
class BackgroundWork {
 public:
  explicit BackgroundWork(Worker& worker) : worker_(worker) {}

  bool Busy() const { return worker_.Busy(); }
  // Starts work with controls (when given) disabled. Work runs on the worker and tells
  // whether the controls come back as they were before; ended runs on the window's thread
  // after that. False, doing nothing, while another task runs.
  bool Start(ControlGroup* controls, std::function<bool()> work, std::function<void()> ended);
  void WaitWithoutBlocking() { worker_.WaitWithoutBlocking(); }

 private:
  Worker& worker_;
  ControlGroup* controls_ = nullptr;
  std::vector<bool> before_;
  // Written by the work on the worker, read once it has ended.
  bool restore_ = false;
};

}  // namespace window
