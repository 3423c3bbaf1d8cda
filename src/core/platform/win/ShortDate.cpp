/*
 * Translates the system's short date picture into a strftime format, and reads dates written with
 * such a format back into a std::tm. StrftimeFormat maps each run of repeated picture letters to
 * one conversion. ReadNumericDate walks that format, matches its literal characters against the
 * text and reads each number through ReadNumber.
 */
#include "platform/win/ShortDate.h"

#include "platform/win/WideText.h"

namespace platform::win {
namespace {

// Reads one to maxDigits digits at text[at].
bool ReadNumber(std::string_view text, std::size_t& at, std::size_t maxDigits, int& value) {
  const std::size_t start = at;
  value = 0;
  // Stops at maxDigits, so fields with no separator between them keep their widths: "20240315"
  // read with "%Y%m%d" splits as 2024, 03 and 15.
  while (at < text.size() && at - start < maxDigits && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + (text[at] - '0');
    ++at;
  }
  return at > start;
}

}  // namespace

std::string StrftimeFormat(std::wstring_view picture) {
  std::wstring format;
  const auto literal = [&](wchar_t c) {
    format += c == L'%' ? std::wstring(L"%%") : std::wstring(1, c);
  };
  for (std::size_t i = 0; i < picture.size();) {
    const wchar_t c = picture[i];
    if (c == L'\'') {
      // Quoted text, a doubled quote inside standing for one.
      for (++i; i < picture.size(); ++i) {
        if (picture[i] != L'\'') {
          literal(picture[i]);
        } else if (i + 1 < picture.size() && picture[i + 1] == L'\'') {
          literal(picture[++i]);
        } else {
          break;
        }
      }
      ++i;
      continue;
    }
    std::size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c)
      ++run;
    switch (c) {
      case L'd':
        // A run of three or more ("ddd", "dddd") is a weekday name and adds nothing.
        if (run <= 2) format += run == 1 ? L"%#d" : L"%d";
        break;
      case L'M':
        // Any run longer than two ("MMM") is a month name and is written as the month's number.
        format += run == 1 ? L"%#m" : L"%m";
        break;
      case L'y':
        format += run <= 2 ? L"%y" : L"%Y";
        break;
      case L'g':
        break;
      default:
        for (std::size_t k = 0; k < run; ++k)
          literal(c);
    }
    i += run;
  }
  return Narrow(format);
}

std::optional<std::tm> ReadNumericDate(std::string_view text, std::string_view format) {
  std::tm fields{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || (i + 1 < format.size() && format[i + 1] == '%')) {
      if (format[i] == '%') ++i;
      if (at >= text.size() || text[at] != format[i]) return std::nullopt;
      ++at;
      continue;
    }
    // The "#" flag is skipped, because ReadNumber takes one or two digits either way: "7" and "07"
    // both read as 7.
    if (i + 1 < format.size() && format[i + 1] == '#') ++i;
    if (++i >= format.size()) return std::nullopt;
    const char conversion = format[i];
    int value = 0;
    if (!ReadNumber(text, at, conversion == 'Y' ? 4 : 2, value)) return std::nullopt;
    switch (conversion) {
      case 'd':
        if (value < 1 || value > 31) return std::nullopt;
        fields.tm_mday = value;
        break;
      case 'm':
        if (value < 1 || value > 12) return std::nullopt;
        fields.tm_mon = value - 1;
        break;
      case 'Y':
        fields.tm_year = value - 1900;
        break;
      case 'y':  // as POSIX reads it: 69 to 99 are the 1900s, 00 to 68 the 2000s
        // "24" gives 124 (the year 2024), while "85" stays 85 (the year 1985).
        fields.tm_year = value < 69 ? value + 100 : value;
        break;
      default:
        return std::nullopt;
    }
  }
  // If any text is left once the format is used up, the text is not a date.
  if (at != text.size()) return std::nullopt;
  return fields;
}

}  // namespace platform::win
