#include "platform/WindowFinder.h"

namespace platform {
namespace {

// A build without libX11 has no way to look at the desktop, so it sees no window; the
// command-line program needs no more.
class NoWindowFinder final : public WindowFinder {
 public:
  bool TopLevelWindowExists(const std::string&) const override { return false; }
};

}  // namespace

const WindowFinder& WindowFinder::Default() {
  static const NoWindowFinder finder;
  return finder;
}

}  // namespace platform
