#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// The system's short date format is a picture ("dd/MM/yyyy"); the core speaks strftime. Dates
// are stored as text in it, so the form chosen here must read back what it wrote.
namespace platform::win {

// The picture in strftime's terms, UTF-8: "d" and "M" without a leading zero use the "#" flag
// of the C runtime's strftime ("%#d"). The reader knows numbers only, so a month name is
// written as its number and a weekday name (which says nothing the date does not) and the era
// are left out; quoted text stays as it is.
std::string StrftimeFormat(std::wstring_view picture);

// The date in the whole of text written with such a format ("%d", "%m", "%y", "%Y", with or
// without "#", "%%" and text that must stand as it is); nothing when text is not one. Only the
// day, month and year are set.
std::optional<std::tm> ReadNumericDate(std::string_view text, std::string_view format);

}  // namespace platform::win
