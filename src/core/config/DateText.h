#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// How dates are stored as text: in the short date format of the locale in use (LC_TIME of the
// calling thread, the user's regional settings on Windows), written and read by the same rule so
// that a stored date always comes back.
namespace config {

using Date = std::chrono::year_month_day;

// A stored text that is no date in the short date format.
class DateConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The locale's short date format (as strftime's "%x"), its two-digit years made four digits
// wide: a two-digit year would lose the century and could not be read back as written.
std::string ShortDateFormat();

// date in ShortDateFormat(), without time. The date must be valid, in the years 1 to 9999;
// otherwise std::out_of_range.
std::string DateText(Date date);
// The date of a whole text in ShortDateFormat(); nothing when it is not one (a day that the
// month lacks included).
std::optional<Date> DateFromText(std::string_view text);

// The first and the last day of the year of now in local time.
Date FirstDayOfYear(std::chrono::system_clock::time_point now);
Date LastDayOfYear(std::chrono::system_clock::time_point now);

}  // namespace config
