#pragma once

#include <vector>

namespace window {

// Controls that background work disables while it runs, in a fixed order.
class ControlGroup {
 public:
  virtual ~ControlGroup() = default;
  virtual std::vector<bool> Enabled() const = 0;
  // One state per control, in the same order.
  virtual void SetEnabled(const std::vector<bool>& enabled) = 0;
};

}  // namespace window
