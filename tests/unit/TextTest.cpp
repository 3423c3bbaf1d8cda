/*
 * Checks the text helpers for trimming, case-blind comparison, UTF-8 decoding and encoding, and
 * decimal parsing.
 */
#include <gtest/gtest.h>

#include "text/Text.h"

namespace {

// Control characters such as \x01 and \x1f are trimmed like blanks, but only at the ends.
TEST(Trim, RemovesBlanksAndControlCharactersAtBothEnds) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"", ""},           {"   ", ""}, {" a ", "a"}, {"\t\r\na b\r\n", "a b"}, {"a\r\nb", "a\r\nb"},
      {"\x01x\x1f", "x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text::Trim(c.input), c.expected) << c.input;
}

TEST(SameText, IgnoresCaseOfAsciiAndLatinLetters) {
  EXPECT_TRUE(text::SameText("Loja", "LOJA"));
  EXPECT_TRUE(text::SameText("São Paulo", "SÃO PAULO"));
  EXPECT_FALSE(text::SameText("Loja", "Loja2"));
  // Case folding covers accented capitals but does not drop accents.
  EXPECT_FALSE(text::SameText("a", "á"));
  EXPECT_TRUE(text::SameText("", ""));
}

TEST(Utf8, InvalidBytesStandForLatin1Characters) {
  EXPECT_EQ(text::DecodeUtf8("a\xe9"), std::u32string(U"a\u00e9"));
  EXPECT_EQ(text::EncodeUtf8(text::DecodeUtf8("ação")), "ação");
  // A lead byte with no follow byte also decodes as its Latin-1 character.
  EXPECT_EQ(text::DecodeUtf8("\xc3"), std::u32string(U"\u00c3"));
}

// Only 32-bit values pass: 2147483648 overflows while -2147483648 fits, and only one sign is
// allowed.
TEST(ParseInt32, AcceptsOnlyWholeDecimalNumbers) {
  const struct {
    const char* input;
    bool ok;
    int value;
  } cases[] = {
      {"0", true, 0},    {"-5", true, -5},         {"+7", true, 7},
      {"abc", false, 0}, {"12a", false, 0},        {"", false, 0},
      {"+-1", false, 0}, {"2147483648", false, 0}, {"-2147483648", true, -2147483647 - 1},
  };
  for (const auto& c : cases) {
    int value = 0;
    EXPECT_EQ(text::ParseInt32(c.input, value), c.ok) << c.input;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.input;
    }
  }
}

}  // namespace
