#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace files::zip {

// The calendar time of a DOS date and time read as local time; nothing when the fields hold
// no valid date or time (month 0, 25 o'clock, 31 February).
[[nodiscard]] std::optional<std::time_t> DosToTime(std::uint16_t dosDate, std::uint16_t dosTime);

// DOS times step by 2 seconds: a file time anywhere in the slot that starts at the entry's
// time is that time.
inline bool SameDosSlot(std::time_t fileTime, std::time_t entryTime) {
  return fileTime >= entryTime && fileTime - entryTime < 2;
}

}  // namespace files::zip
