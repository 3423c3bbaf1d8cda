/*
 * Tests config::CurrencyText and config::CurrencyFromText, which turn a Currency, held as a 64-bit
 * integer scaled by 10000, into text with a given decimal separator and back. The first test fixes
 * the shortest form the writer produces; the second checks that the reader accepts exactly that
 * form and refuses anything else, including values past the range.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "config/ValueText.h"

namespace {

using config::Currency;
using config::CurrencyFromText;
using config::CurrencyText;

// The machine's number format decides the separator; both common ones are covered here.
TEST(CurrencyText, WritesTheShortestDecimalWithTheGivenSeparator) {
  const struct {
    // The value times 10000: 125000 stands for 12.5, and 1 for 0.0001.
    std::int64_t scaled;
    const char* separator;
    const char* expected;
  } cases[] = {
      {0, ",", "0"},
      {125000, ",", "12,5"},
      {125000, ".", "12.5"},
      {1, ",", "0,0001"},
      {-5, ",", "-0,0005"},
      {-120000, ",", "-12"},
      {123456789, ".", "12345.6789"},
      {INT64_MIN, ".", "-922337203685477.5808"},
      {INT64_MAX, ".", "922337203685477.5807"},
  };
  for (const auto& c : cases) {
    // Trailing zero decimals are dropped, and so is the separator when nothing is left after it,
    // as -120000 giving -12 shows.
    EXPECT_EQ(CurrencyText(Currency{c.scaled}, c.separator), c.expected) << c.scaled;
  }
}

TEST(CurrencyText, ReadsWhatItWritesAndNothingElse) {
  const struct {
    const char* text;
    const char* separator;
    // nullopt means the text must be refused.
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"12,5", ",", 125000},
      {"12.5", ".", 125000},
      {"+3", ",", 30000},
      {"-0,0005", ",", -5},
      {"-922337203685477.5808", ".", INT64_MIN},
      {"922337203685477.5807", ".", INT64_MAX},
      {"922337203685477.5808", ".", std::nullopt},  // one unit past the top
      {"12.5", ",", std::nullopt},                  // the other separator
      {"1,23456", ",", std::nullopt},               // more than four decimals
      {"12,", ",", std::nullopt},
      {",5", ",", std::nullopt},
      {"1.000,5", ",", std::nullopt},  // no thousands separator
      {"", ",", std::nullopt},
      {"-", ",", std::nullopt},
      {"abc", ",", std::nullopt},
      {"99999999999999999999", ",", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<Currency> value = CurrencyFromText(c.text, c.separator);
    // Maps the result to its scaled value, or to nullopt, so that it compares directly with
    // expected.
    EXPECT_EQ(value ? std::optional(value->Scaled) : std::nullopt, c.expected) << c.text;
  }
}

}  // namespace
