/*
 * Turns local wall-clock fields into the fake clock's time point with mktime, adding the
 * milliseconds afterwards because std::tm holds only whole seconds.
 */
#include "FakeClock.h"

#include <ctime>
#include <stdexcept>

namespace testsupport {

void FakeClock::SetLocal(int year, int month, int day, int hour, int minute, int second,
                         int millisecond) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // Lets mktime decide whether daylight saving applies on that date.
  local.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&local);
  if (seconds == static_cast<std::time_t>(-1)) throw std::runtime_error("mktime failed");
  now_ = std::chrono::system_clock::from_time_t(seconds) + std::chrono::milliseconds(millisecond);
}

}  // namespace testsupport
