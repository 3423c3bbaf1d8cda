#pragma once

#include <string>

namespace platform {

// Looks for the windows of other programs on the desktop: an update must not replace the ERP
// program while its window is open.
class WindowFinder {
 public:
  virtual ~WindowFinder() = default;
  // True when a top-level window's title is exactly `title` (UTF-8, case-sensitive). Without a
  // display there is no window to find, and the answer is false.
  virtual bool TopLevelWindowExists(const std::string& title) const = 0;

  // The desktop's windows. The result belongs to the platform layer and is never deleted.
  static const WindowFinder& Default();
};

}  // namespace platform
