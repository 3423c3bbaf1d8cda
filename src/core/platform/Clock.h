#pragma once

#include <chrono>

namespace platform {

// The wall clock, behind an interface so that tests can run a day past midnight.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point Now() const = 0;

  // The machine's clock. The result belongs to the platform layer and is never deleted.
  static const Clock& Default();
};

}  // namespace platform
