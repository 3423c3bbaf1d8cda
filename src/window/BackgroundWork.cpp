#include "BackgroundWork.h"

#include <utility>

namespace window {

bool BackgroundWork::Start(ControlGroup* controls, std::function<bool()> work,
                           std::function<void()> ended) {
  if (Busy()) return false;
  controls_ = controls;
  if (controls_) {
    before_ = controls_->Enabled();
    // Nothing the work reads may change before its own disabling reaches the window.
    controls_->SetEnabled(std::vector<bool>(before_.size(), false));
  }
  restore_ = false;
  return worker_.Start([this, work = std::move(work)] { restore_ = work(); },
                       [this, ended = std::move(ended)] {
                         if (controls_ && restore_) controls_->SetEnabled(before_);
                         controls_ = nullptr;
                         ended();
                       });
}

}  // namespace window
