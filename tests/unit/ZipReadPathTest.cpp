/*
 * Tests how ZIP entry names become safe relative paths and how DOS date and time fields become
 * `time_t`. `SafeRelativePath` turns backslashes into slashes and drops empty and `.` segments. It
 * refuses anything that escapes or names only the destination, anything absolute, drive-prefixed
 * or holding a NUL. The DOS time tests check conversion through the local zone, rejection of
 * impossible dates and times, and the two-second matching rule.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ScopedEnv.h"
#include "ZipBuilder.h"
#include "files/zip/DosTime.h"
#include "files/zip/SafePath.h"

namespace {

using testsupport::DosDate;
using testsupport::DosTime;

TEST(ZipReadPath, NamesStayBelowTheDestination) {
  const struct {
    std::string name;
    std::optional<std::string> path;
  } cases[] = {
      {"a.txt", "a.txt"},
      {"pasta/sub/a.txt", "pasta/sub/a.txt"},
      {"pasta\\sub\\a.txt", "pasta/sub/a.txt"},
      {"pasta//./a.txt", "pasta/a.txt"},
      {"..a/b..", "..a/b.."},
      {"ab:c.txt", "ab:c.txt"},
      {"a:b.txt", std::nullopt},
      {"Relatório/ç.txt", "Relatório/ç.txt"},
      {"../fora.txt", std::nullopt},
      {"pasta/../../fora.txt", std::nullopt},
      {"pasta/..", std::nullopt},
      {"..\\fora.txt", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"\\Windows\\x.dll", std::nullopt},
      {"C:x.txt", std::nullopt},
      {"c:\\x\\y.txt", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"./", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files::zip::SafeRelativePath(c.name), c.path) << c.name;
  }
}

TEST(ZipReadDosTime, IsReadAsLocalTime) {
#ifdef _WIN32
  // The test sets `TZ` per case, which only takes effect where the C library reads it.
  GTEST_SKIP() << "Windows takes the time zone from its own settings, not from TZ";
#endif
  const std::time_t utc = 1715956208;  // 2024-05-17 14:30:08 UTC
  const struct {
    const char* zone;
    std::time_t expected;
  } cases[] = {{"UTC0", utc}, {"BRT3", utc + 3 * 3600}, {"CET-1", utc - 3600}};
  for (const auto& c : cases) {
    testsupport::ScopedEnv tz("TZ", c.zone);
    EXPECT_EQ(files::zip::DosToTime(DosDate(2024, 5, 17), DosTime(14, 30, 8)), c.expected)
        << c.zone;
  }
}

TEST(ZipReadDosTime, FieldsOutsideTheCalendarHoldNoTime) {
  testsupport::ScopedEnv tz("TZ", "UTC0");
  const struct {
    std::uint16_t date;
    std::uint16_t time;
    bool valid;
  } cases[] = {
      {DosDate(1980, 1, 1), DosTime(0, 0, 0), true},
      {DosDate(2107, 12, 31), DosTime(23, 59, 58), true},
      {DosDate(2024, 2, 29), DosTime(12, 0, 0), true},
      {DosDate(2023, 2, 29), DosTime(12, 0, 0), false},
      {DosDate(2024, 4, 31), DosTime(12, 0, 0), false},
      {DosDate(2024, 0, 1), DosTime(12, 0, 0), false},
      {DosDate(2024, 13, 1), DosTime(12, 0, 0), false},
      {DosDate(2024, 1, 0), DosTime(12, 0, 0), false},
      {DosDate(2024, 1, 1), DosTime(24, 0, 0), false},
      {DosDate(2024, 1, 1), DosTime(12, 60, 0), false},
      {DosDate(2024, 1, 1), DosTime(12, 0, 60), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files::zip::DosToTime(c.date, c.time).has_value(), c.valid)
        << std::hex << c.date << " " << c.time;
  }
}

TEST(ZipReadDosTime, FileTimesMatchWithinTheTwoSecondStep) {
  const std::time_t entry = 1715956208;
  const struct {
    std::time_t file;
    bool same;
  } cases[] = {{entry, true}, {entry + 1, true}, {entry + 2, false}, {entry - 1, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(files::zip::SameDosSlot(c.file, entry), c.same) << c.file - entry;
  }
}

}  // namespace
