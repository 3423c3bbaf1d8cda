/*
 * Tests how Windows short-date pictures turn into strftime formats and how ReadNumericDate parses
 * text by such a format. It also tests how the config and platform layers format and read dates,
 * times and separators from the user's locale settings. ScopedLocaleSetting changes one user
 * setting for a test and puts it back in its destructor. A test whose change fails stops at its
 * Changed assertion instead of checking an unchanged locale.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <string>

#include "config/DateText.h"
#include "config/ValueText.h"
#include "platform/LocaleFormats.h"
#include "platform/win/ShortDate.h"

namespace {

using namespace std::chrono;
using config::Date;
using platform::win::ReadNumericDate;
using platform::win::StrftimeFormat;

// One setting of the user's locale changed for a test and put back after it.
class ScopedLocaleSetting {
 public:
  // Saves the current value before changing anything and does nothing if the read fails. A value
  // longer than the 128-character buffer makes GetLocaleInfoEx fail, so such a setting is left as
  // it is.
  ScopedLocaleSetting(LCTYPE type, const wchar_t* value) : type_(type) {
    wchar_t previous[128] = {};
    if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, previous, 128) <= 0) return;
    previous_ = previous;
    changed_ = ::SetLocaleInfoW(LOCALE_USER_DEFAULT, type, value) != 0;
  }
  ~ScopedLocaleSetting() {
    // Restores only a value this object changed, so a failed constructor leaves the user's setting
    // untouched.
    if (changed_) ::SetLocaleInfoW(LOCALE_USER_DEFAULT, type_, previous_.c_str());
  }
  ScopedLocaleSetting(const ScopedLocaleSetting&) = delete;
  ScopedLocaleSetting& operator=(const ScopedLocaleSetting&) = delete;

  bool Changed() const { return changed_; }

 private:
  LCTYPE type_;
  std::wstring previous_;
  bool changed_ = false;
};

// std::tm counts years from 1900 and months from 0, so Fields(2024, 2, 29, 13, 5, 9) gives tm_year
// 124 and tm_mon 1; the other fields stay zero.
std::tm Fields(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return fields;
}

TEST(ShortDatePicture, BecomesTheStrftimeFormatThatWritesIt) {
  const struct {
    // Text in single quotes is copied literally, with '' standing for one apostrophe, and a
    // literal % is doubled to %%. A one-letter d or M becomes the %# form, which in the Microsoft
    // C runtime drops the leading zero.
    const wchar_t* picture;
    const char* format;
  } cases[] = {
      {L"M/d/yyyy", "%#m/%#d/%Y"},  // en-US
      {L"dd/MM/yyyy", "%d/%m/%Y"},  // pt-BR
      {L"dd.MM.yy", "%d.%m.%y"},    // two-digit years stay for the caller to widen
      {L"yyyy-MM-dd", "%Y-%m-%d"},
      {L"d 'de' MMMM 'de' yyyy", "%#d de %m de %Y"},  // a month name becomes its number
      {L"ddd, dd/MM/yyyy", ", %d/%m/%Y"},             // a weekday name is left out
      {L"yyyy'年'M'月'd'日'", "%Y年%#m月%#d日"},
      {L"gg yyyy/MM/dd", " %Y/%m/%d"},
      {L"'It''s' d '100%'", "It's %#d 100%%"},
      {L"dd%MM", "%d%%%m"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StrftimeFormat(c.picture), c.format) << c.format;
}

TEST(ShortDatePicture, ReaderTakesTheDateOfTheWholeText) {
  // The whole text must match the format. A trailing blank, a missing year, a different separator,
  // a year of five digits, a non-digit or a month-name field makes the read fail, and so do
  // impossible dates such as month 13 or day 0 or 32. A %#m field still takes a leading zero, as
  // 02/09/2024 shows. Two-digit years read 99 as 1999 and 68 as 2068.
  const struct {
    const char* text;
    const char* format;
    std::optional<Date> date;
  } cases[] = {
      {"2/9/2024", "%#m/%#d/%Y", 2024y / February / 9},
      {"02/09/2024", "%#m/%#d/%Y", 2024y / February / 9},
      {"29/02/2024", "%d/%m/%Y", 2024y / February / 29},
      {"31.12.99", "%d.%m.%y", 1999y / December / 31},
      {"01.01.68", "%d.%m.%y", 2068y / January / 1},
      {"2024年2月9日", "%Y年%#m月%#d日", 2024y / February / 9},
      {"9%2%2024", "%#d%%%#m%%%Y", 2024y / February / 9},
      {"29-02-2024", "%d/%m/%Y", std::nullopt},
      {"29/02/2024 ", "%d/%m/%Y", std::nullopt},
      {"29/02/", "%d/%m/%Y", std::nullopt},
      {"", "%d/%m/%Y", std::nullopt},
      {"29/13/2024", "%d/%m/%Y", std::nullopt},
      {"32/01/2024", "%d/%m/%Y", std::nullopt},
      {"00/01/2024", "%d/%m/%Y", std::nullopt},
      {"1/1/12024", "%d/%m/%Y", std::nullopt},
      {"a/1/2024", "%d/%m/%Y", std::nullopt},
      {"Feb 9 2024", "%b %#d %Y", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<std::tm> fields = ReadNumericDate(c.text, c.format);
    ASSERT_EQ(fields.has_value(), c.date.has_value()) << c.text;
    if (!fields) continue;
    EXPECT_EQ(fields->tm_year + 1900, static_cast<int>(c.date->year())) << c.text;
    EXPECT_EQ(fields->tm_mon + 1, static_cast<int>(static_cast<unsigned>(c.date->month())))
        << c.text;
    EXPECT_EQ(fields->tm_mday, static_cast<int>(static_cast<unsigned>(c.date->day()))) << c.text;
  }
}

TEST(LocaleFormats, TheShortDateOfAKnownLocaleInStrftimeTerms) {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  ASSERT_GT(::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SNAME, name, LOCALE_NAME_MAX_LENGTH),
            0);
  wchar_t picture[80] = {};
  ASSERT_GT(::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SSHORTDATE, picture, 80), 0);
  const std::wstring locale = name;
  // Checks only the two locale and picture pairs it knows; any other user setting skips the test.
  if (locale == L"en-US" && std::wstring(picture) == L"M/d/yyyy") {
    EXPECT_EQ(platform::ShortDateFormat(), "%#m/%#d/%Y");
  } else if (locale == L"pt-BR" && std::wstring(picture) == L"dd/MM/yyyy") {
    EXPECT_EQ(platform::ShortDateFormat(), "%d/%m/%Y");
  } else {
    GTEST_SKIP() << "no known short date for this locale";
  }
}

TEST(LocaleFormats, StoredDatesFollowTheUsersShortDateAndReadBack) {
  // A two-digit-year picture is stored with a four-digit year: dd.MM.yy gives %d.%m.%Y, so 1999 is
  // written in full and reads back with no century guess. Year 1 is padded to 0001.
  const struct {
    const wchar_t* picture;
    const char* format;
    Date date;
    const char* text;
  } cases[] = {
      {L"dd/MM/yyyy", "%d/%m/%Y", 2024y / February / 29, "29/02/2024"},
      {L"M/d/yyyy", "%#m/%#d/%Y", 2024y / February / 9, "2/9/2024"},
      {L"dd.MM.yy", "%d.%m.%Y", 1999y / December / 31, "31.12.1999"},
      {L"yyyy-MM-dd", "%Y-%m-%d", 1y / January / 1, "0001-01-01"},
  };
  for (const auto& c : cases) {
    const ScopedLocaleSetting shortDate(LOCALE_SSHORTDATE, c.picture);
    ASSERT_TRUE(shortDate.Changed()) << c.text;
    EXPECT_EQ(config::ShortDateFormat(), c.format) << c.text;
    EXPECT_EQ(config::DateText(c.date), c.text);
    EXPECT_EQ(config::DateFromText(c.text), c.date) << c.text;
  }
}

TEST(LocaleFormats, DayFirstMachineRefusesAMonthFirstDate) {
  const ScopedLocaleSetting shortDate(LOCALE_SSHORTDATE, L"dd/MM/yyyy");
  ASSERT_TRUE(shortDate.Changed());
  // In day-first order, 02/29 asks for month 29. The next two fail because April has 30 days and
  // 2023 is not a leap year.
  EXPECT_EQ(config::DateFromText("02/29/2024"), std::nullopt);
  EXPECT_EQ(config::DateFromText("31/04/2024"), std::nullopt);
  EXPECT_EQ(config::DateFromText("29/02/2023"), std::nullopt);
}

TEST(LocaleFormats, LogDateAndTimeAreTheUsersShortDateAndLongTime) {
  const struct {
    const wchar_t* date;
    const wchar_t* time;
    const char* text;
  } cases[] = {
      {L"dd/MM/yyyy", L"HH:mm:ss", "29/02/2024 13:05:09"},
      {L"M/d/yyyy", L"h:mm:ss tt", "2/29/2024 1:05:09 PM"},
  };
  for (const auto& c : cases) {
    const ScopedLocaleSetting date(LOCALE_SSHORTDATE, c.date);
    const ScopedLocaleSetting time(LOCALE_STIMEFORMAT, c.time);
    ASSERT_TRUE(date.Changed() && time.Changed()) << c.text;
    // 13:05:09 in the 12-hour picture h:mm:ss tt becomes 1:05:09 PM, and the date part follows the
    // short-date setting set alongside it.
    EXPECT_EQ(platform::DateTimeText(Fields(2024, 2, 29, 13, 5, 9)), c.text);
  }
}

TEST(LocaleFormats, SeparatorsAreTheUsersOwn) {
  // Setting a separator rewrites the matching format too: both come back in this order.
  const ScopedLocaleSetting shortDate(LOCALE_SSHORTDATE, L"dd/MM/yyyy");
  const ScopedLocaleSetting longTime(LOCALE_STIMEFORMAT, L"HH:mm:ss");
  const ScopedLocaleSetting date(LOCALE_SDATE, L"-");
  const ScopedLocaleSetting time(LOCALE_STIME, L".");
  const ScopedLocaleSetting decimal(LOCALE_SDECIMAL, L",");
  ASSERT_TRUE(shortDate.Changed() && longTime.Changed() && date.Changed() && time.Changed() &&
              decimal.Changed());
  EXPECT_EQ(platform::DateSeparator(), "-");
  EXPECT_EQ(platform::TimeSeparator(), ".");
  EXPECT_EQ(platform::DecimalSeparator(), ",");
  // The decimal separator must agree whether read through platform or through config.
  EXPECT_EQ(config::LocaleDecimalSeparator(), ",");
}

}  // namespace
