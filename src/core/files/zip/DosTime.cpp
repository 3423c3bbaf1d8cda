#include "files/zip/DosTime.h"

namespace files::zip {

std::optional<std::time_t> DosToTime(std::uint16_t dosDate, std::uint16_t dosTime) {
  const int year = 1980 + (dosDate >> 9);
  const int month = (dosDate >> 5) & 0x0f;
  const int day = dosDate & 0x1f;
  const int hour = dosTime >> 11;
  const int minute = (dosTime >> 5) & 0x3f;
  const int second = (dosTime & 0x1f) * 2;
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // The zone's rules say whether summer time applies on that day.
  fields.tm_isdst = -1;
  const std::time_t result = std::mktime(&fields);
  if (result == static_cast<std::time_t>(-1)) return std::nullopt;
  // mktime carries a day past the month's end into the next month; such a date is invalid.
  if (fields.tm_mday != day || fields.tm_mon != month - 1 || fields.tm_year != year - 1900) {
    return std::nullopt;
  }
  return result;
}

}  // namespace files::zip
