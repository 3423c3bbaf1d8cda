#pragma once

#include <ctime>

namespace platform {

// The calendar fields of a moment in the machine's time zone, safe from any thread; false when
// the system cannot express it.
bool ToLocalTime(std::time_t time, std::tm& local);

}  // namespace platform
