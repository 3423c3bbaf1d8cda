#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// The formats of the user's locale: how dates, times and decimal numbers are written on this
// machine. Date formats are given in strftime's terms, so that the core writes them with
// strftime and reads them back with ReadDate on every system.
namespace platform {

// The short date format, as strftime's "%x" writes dates ("%d/%m/%Y" on a Brazilian machine);
// empty when the locale names none.
std::string ShortDateFormat();

// The date in the whole of text, as strftime wrote it with format (ShortDateFormat(), maybe
// with its years made four digits wide); nothing when text is no such date. Only the day,
// month and year of the result are set.
std::optional<std::tm> ReadDate(std::string_view text, const std::string& format);

// The date and time of fields in the short date and long time formats with a blank between
// (strftime's "%x %X"), in the locale's character set. std::runtime_error when the system
// cannot write them.
std::string DateTimeText(const std::tm& fields);

// The characters that separate the numbers of a date and of a time, in UTF-8: "/" and ":"
// where the locale has no such setting.
std::string DateSeparator();
std::string TimeSeparator();

// The decimal separator in UTF-8; empty when the locale names none.
std::string DecimalSeparator();

}  // namespace platform
