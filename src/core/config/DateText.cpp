/*
 * Converts between dates and the locale's short date text. ShortDateFormat rewrites the platform's
 * format so years print with four digits; DateText fills a std::tm, weekday and day of year
 * included for formats that print them, and formats it with strftime, while DateFromText parses
 * with platform::ReadDate and rejects impossible days. The year-day helpers take the year in local
 * time.
 */
#include "config/DateText.h"

#include <array>
#include <ctime>

#include "platform/LocalTime.h"
#include "platform/LocaleFormats.h"

namespace config {
namespace {

constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

std::chrono::year LocalYear(std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  if (!platform::ToLocalTime(seconds, local)) {
    // No local time for it: the year in UTC is the best left.
    return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(now)).year();
  }
  return std::chrono::year(local.tm_year + 1900);
}

}  // namespace

std::string ShortDateFormat() {
  const std::string format = platform::ShortDateFormat();
  // With no format from the platform, day/month/year is used.
  if (format.empty()) return "%d/%m/%Y";
  std::string widened;
  for (std::string::size_type i = 0; i < format.size(); ++i) {
    widened += format[i];
    if (format[i] != '%' || i + 1 >= format.size()) continue;
    char conversion = format[++i];
    // The E and O modifiers ask for the locale's alternative forms; the plain one is enough.
    if ((conversion == 'E' || conversion == 'O') && i + 1 < format.size()) {
      conversion = format[++i];
    }
    // E.g. "%d/%m/%y" becomes "%d/%m/%Y", and "%Ey" becomes "%Y" as the modifier is dropped; a
    // trailing "%" or "%E" is copied as it stands.
    widened += conversion == 'y' ? 'Y' : conversion;
  }
  return widened;
}

std::string DateText(Date date) {
  const int year = static_cast<int>(date.year());
  if (!date.ok() || year < kFirstYear || year > kLastYear) {
    throw std::out_of_range("Data fora do intervalo");
  }
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  fields.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  const std::chrono::sys_days day(date);
  // c_encoding counts from Sunday as 0, as tm_wday does.
  fields.tm_wday = static_cast<int>(std::chrono::weekday(day).c_encoding());
  // Zero-based like tm_yday: 1 March 2024 gives 60.
  fields.tm_yday = (day - std::chrono::sys_days(date.year() / std::chrono::January / 1)).count();
  std::array<char, 128> buffer{};
  const std::size_t length =
      std::strftime(buffer.data(), buffer.size(), ShortDateFormat().c_str(), &fields);
  // strftime gives 0 when the text is empty or does not fit in the 128 bytes.
  if (length == 0) throw std::out_of_range("Data sem forma de texto no formato da máquina");
  return std::string(buffer.data(), length);
}

std::optional<Date> DateFromText(std::string_view text) {
  const std::optional<std::tm> fields = platform::ReadDate(text, ShortDateFormat());
  if (!fields) return std::nullopt;
  const Date date(std::chrono::year(fields->tm_year + 1900),
                  std::chrono::month(static_cast<unsigned>(fields->tm_mon + 1)),
                  std::chrono::day(static_cast<unsigned>(fields->tm_mday)));
  // ok() drops a day the month lacks, such as 31 April.
  if (!date.ok() || static_cast<int>(date.year()) < kFirstYear) return std::nullopt;
  return date;
}

Date FirstDayOfYear(std::chrono::system_clock::time_point now) {
  return LocalYear(now) / std::chrono::January / 1;
}

Date LastDayOfYear(std::chrono::system_clock::time_point now) {
  return LocalYear(now) / std::chrono::December / 31;
}

}  // namespace config
