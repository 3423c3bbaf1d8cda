#pragma once

#include "BackgroundWork.h"
#include "MessageBoxes.h"
#include "QtWindowThread.h"
#include "RunWorker.h"

namespace gui {

// What the desktop program's windows share: the window's thread, the one worker and its owner,
// the message boxes.
struct WindowServices {
  QtWindowThread thread;
  RunWorker worker;
  window::BackgroundWork work{worker};
  MessageBoxes boxes;
};

}  // namespace gui
