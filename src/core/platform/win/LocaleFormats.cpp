/*
 * Reads the user's locale settings and formats dates and times through the system's wide-character
 * calls, then narrows the results. Each query first asks for the size it needs and then fills a
 * buffer of that size. Missing separators fall back to defaults, while a date that cannot be
 * formatted throws.
 */
#include "platform/LocaleFormats.h"

#include <stdexcept>

#include "platform/Charset.h"
#include "platform/win/ShortDate.h"
#include "platform/win/WideText.h"

namespace platform {
namespace {

// One setting of the user's locale; empty when the system has none.
std::wstring LocaleInfo(LCTYPE type) {
  // With no buffer, the call returns the length it needs, terminator included.
  const int size = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, nullptr, 0);
  if (size <= 0) return {};
  std::wstring value(static_cast<std::size_t>(size), L'\0');
  const int written = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, value.data(), size);
  if (written <= 0) return {};
  value.resize(static_cast<std::size_t>(written - 1));  // the terminating null
  return value;
}

// Text of one of the system's date or time functions, which take a buffer and its size.
template <typename Function>
std::wstring Formatted(Function format) {
  const int size = format(nullptr, 0);
  if (size > 0) {
    std::wstring value(static_cast<std::size_t>(size), L'\0');
    if (const int written = format(value.data(), size); written > 0) {
      value.resize(static_cast<std::size_t>(written - 1));
      return value;
    }
  }
  // Reached when either call fails; the message carries the system's last error.
  throw std::runtime_error("Data não formatada: " + win::LastError().message());
}

// The fallback is used both when the setting is missing and when the system returns it empty.
std::string SettingOr(LCTYPE type, const char* fallback) {
  const std::wstring value = LocaleInfo(type);
  return value.empty() ? fallback : win::Narrow(value);
}

}  // namespace

std::string ShortDateFormat() {
  return win::StrftimeFormat(LocaleInfo(LOCALE_SSHORTDATE));
}

std::optional<std::tm> ReadDate(std::string_view text, const std::string& format) {
  return win::ReadNumericDate(text, format);
}

std::string DateTimeText(const std::tm& fields) {
  SYSTEMTIME time{};
  // std::tm counts years from 1900 and months from 0, so tm_mon 0 becomes wMonth 1.
  time.wYear = static_cast<WORD>(fields.tm_year + 1900);
  time.wMonth = static_cast<WORD>(fields.tm_mon + 1);
  time.wDay = static_cast<WORD>(fields.tm_mday);
  time.wDayOfWeek = static_cast<WORD>(fields.tm_wday);
  time.wHour = static_cast<WORD>(fields.tm_hour);
  time.wMinute = static_cast<WORD>(fields.tm_min);
  time.wSecond = static_cast<WORD>(fields.tm_sec);
  const std::wstring date = Formatted([&](wchar_t* out, int size) {
    return ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, out, size,
                             nullptr);
  });
  const std::wstring clock = Formatted([&](wchar_t* out, int size) {
    return ::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &time, nullptr, out, size);
  });
  // The short date and the time are joined by one blank, each in the user's own pattern.
  return ToLocale(win::Narrow(date + L" " + clock));
}

std::string DateSeparator() {
  return SettingOr(LOCALE_SDATE, "/");
}

std::string TimeSeparator() {
  return SettingOr(LOCALE_STIME, ":");
}

// No fallback here: a missing setting gives empty text.
std::string DecimalSeparator() {
  return win::Narrow(LocaleInfo(LOCALE_SDECIMAL));
}

}  // namespace platform
