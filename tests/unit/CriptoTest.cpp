/*
 * Tests the Cripto and Decripto character scramblers and the PadLeft helper. Cripto works on UTF-8
 * text one code point at a time, adding 17 to the low 8 bits of each. Decripto subtracts 17 modulo
 * 65536 without reducing to 8 bits, and a result on a UTF-16 surrogate becomes U+FFFD. The tests
 * cover round trips over all of Latin-1, the wrap below zero, the surrogate edges and line breaks.
 */
#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "config/Cripto.h"
#include "text/Text.h"

namespace {

using config::Cripto;
using config::Decripto;

// Encodes one code point as UTF-8, so the tests can build inputs code point by code point.
std::string Char(char32_t code) {
  return text::EncodeUtf8(std::u32string(1, code));
}

TEST(Cripto, EveryLatin1CharacterComesBackAndKeepsTheLength) {
  std::string all;
  for (char32_t code = 0; code <= 0xFF; ++code) {
    const std::string scrambled = Cripto(Char(code));
    // Each character must scramble to exactly one code point, so the scrambled text keeps the
    // plain text's length.
    EXPECT_EQ(text::DecodeUtf8(scrambled).size(), 1u) << static_cast<unsigned>(code);
    EXPECT_EQ(Decripto(scrambled), Char(code)) << "U+" << std::hex << static_cast<unsigned>(code);
    all += Char(code);
  }
  EXPECT_EQ(text::DecodeUtf8(Cripto(all)).size(), 256u);
  EXPECT_EQ(Decripto(Cripto(all)), all);
}

TEST(Cripto, ShiftsTheLow8BitsOfEachCharacter) {
  const struct {
    std::u32string plain;
    std::u32string scrambled;
  } cases[] = {
      {U"abc123", U"rstBCD"},
      {U"", U""},
      {U"\u00FF", U"\u0110"},              // past 255: the reason Decripto does not reduce
      {U"\u0100\u2603", U"\u0011\u0014"},  // only the low 8 bits count
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cripto(text::EncodeUtf8(c.plain)), text::EncodeUtf8(c.scrambled));
  }
}

TEST(Decripto, WrapsBelowZeroModulo65536) {
  EXPECT_EQ(Decripto(Char(0)), Char(0xFFEF));
  EXPECT_EQ(Decripto(Char(2)), Char(0xFFF1));
  // Decripto of 1 is 0xFFF0. Cripto keeps only its low byte 0xF0, adds 17 and gets 0x101 instead
  // of 1.
  EXPECT_EQ(Cripto(Decripto(Char(1))), Char(0x0101));  // the round trip holds only one way
}

TEST(Decripto, ACodeOnASurrogateBecomesTheReplacementCharacter) {
  const struct {
    char32_t scrambled;
    char32_t plain;
  } cases[] = {
      {0xE000, 0xFFFD},   // U+DFEF
      {0xE010, 0xFFFD},   // U+DFFF, the last surrogate
      {0xE011, 0xE000},   // just above
      {0x1D811, 0xFFFD},  // beyond U+FFFF, modulo 65536: U+D800, the first surrogate
      {0x1D810, 0xD7FF},  // just below
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decripto(Char(c.scrambled)), Char(c.plain))
        << std::hex << static_cast<unsigned>(c.scrambled);
  }
  // A reproducer read from the test data folder must decode to the UTF-8 bytes of U+FFFD.
  const std::string reproducer =
      testsupport::ReadFile(std::string(ATUALIZADOR_TEST_DATA) + "/reproducers/cripto-1");
  EXPECT_EQ(Decripto(reproducer), "\xEF\xBF\xBD");
}

TEST(PadLeft, FillsInFrontOrCutsToTheWidth) {
  const struct {
    const char* text;
    int width;
    char fill;
    const char* expected;
  } cases[] = {
      {"1", 4, '0', "0001"},  {"7", 4, '0', "0007"},    {"12345", 4, '0', "1234"},
      {"-5", 4, '0', "00-5"}, {"1234", 4, '0', "1234"}, {"", 2, '*', "**"},
      {"ação", 2, ' ', "aç"}, {"é", 3, ' ', "  é"},     {"x", 0, '0', ""},
      {"x", -1, '0', ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(config::PadLeft(c.text, c.width, c.fill), c.expected) << c.text << "/" << c.width;
  }
}

}  // namespace

namespace {

TEST(Cripto, NoCharacterBecomesALineBreak) {
  // A scrambled dump is read back line by line.
  for (char32_t c = 0; c <= 0xFF; ++c) {
    const std::u32string scrambled =
        text::DecodeUtf8(config::Cripto(text::EncodeUtf8(std::u32string(1, c))));
    // Exactly one code point, so checking index 0 covers the whole result.
    ASSERT_EQ(scrambled.size(), 1u);
    EXPECT_NE(scrambled[0], U'\n') << static_cast<unsigned>(c);
    EXPECT_NE(scrambled[0], U'\r') << static_cast<unsigned>(c);
  }
}

}  // namespace
