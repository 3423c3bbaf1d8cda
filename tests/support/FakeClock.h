#pragma once

#include <chrono>

#include "platform/Clock.h"

namespace testsupport {

// A clock that stands still at the time the test gives it.
class FakeClock final : public platform::Clock {
 public:
  std::chrono::system_clock::time_point Now() const override { return now_; }

  void Set(std::chrono::system_clock::time_point now) { now_ = now; }
  // Local wall-clock time, so that dates in file names do not depend on the time zone.
  void SetLocal(int year, int month, int day, int hour, int minute, int second,
                int millisecond = 0);

 private:
  std::chrono::system_clock::time_point now_{};
};

}  // namespace testsupport
