/*
 * Supplies the machine's clock: one static SystemClock, created on first use, reading
 * std::chrono::system_clock.
 */
#include "platform/Clock.h"

namespace platform {
namespace {

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point Now() const override {
    return std::chrono::system_clock::now();
  }
};

}  // namespace

const Clock& Clock::Default() {
  static const SystemClock clock;
  return clock;
}

}  // namespace platform
