/*
 * Reads the date, time and decimal formats of the current C locale through nl_langinfo, strptime
 * and strftime.
 */
#include "platform/LocaleFormats.h"

#include <langinfo.h>

#include <array>
#include <stdexcept>

#include "platform/Charset.h"

namespace platform {

std::string ShortDateFormat() {
  return nl_langinfo(D_FMT);
}

std::optional<std::tm> ReadDate(std::string_view text, const std::string& format) {
  const std::string copy(text);
  std::tm fields{};
  const char* end = strptime(copy.c_str(), format.c_str(), &fields);
  // Text left unparsed makes the date invalid: with format "%d/%m/%Y", "12/05/2024x" fails.
  if (end == nullptr || end != copy.c_str() + copy.size()) return std::nullopt;
  return fields;
}

std::string DateTimeText(const std::tm& fields) {
  std::array<char, 128> buffer{};
  const std::size_t size = std::strftime(buffer.data(), buffer.size(), "%x %X", &fields);
  // strftime returns 0 when the text does not fit in 128 bytes, and also when the result is empty.
  if (size == 0) throw std::runtime_error("Data não formatada: %x %X");
  return std::string(buffer.data(), size);
}

// A POSIX locale has no separators of its own: they are part of its formats.
std::string DateSeparator() {
  return "/";
}

std::string TimeSeparator() {
  return ":";
}

std::string DecimalSeparator() {
  // The radix character comes in the locale's charset, so it is converted to UTF-8.
  return FromLocale(nl_langinfo(RADIXCHAR));
}

}  // namespace platform
