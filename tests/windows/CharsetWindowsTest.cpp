/*
 * Checks the Windows charset conversion against the shared cases and against code-page behaviour.
 * Portuguese text round-trips between UTF-8 and code page 1252. Characters a page cannot hold
 * become a single question mark, never a best-fit substitute. Unknown names throw
 * std::runtime_error, and the locale charset names the ANSI code page.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <string>

#include "CharsetCases.h"
#include "platform/Charset.h"

namespace {

using platform::Convert;

TEST(CharsetWindows, InvalidInputCostsOneQuestionMarkAsOnEverySystem) {
  for (const auto& c : testsupport::InvalidInputCases())
    EXPECT_EQ(Convert(c.input, c.from, "UTF-8"), c.expected) << c.what;
  for (const auto& c : testsupport::Utf8ToTargetCases())
    EXPECT_EQ(Convert(c.input, "UTF-8", c.to), c.expected) << c.what;
}

TEST(CharsetWindows, PortugueseTextRoundTripsThroughCodePage1252) {
  const std::string utf8 = "Atualização concluída: AÇÃO, pé, você, à, €";
  const std::string ansi =
      "Atualiza\xE7\xE3o conclu\xED"
      "da: A\xC7\xC3O, p\xE9, voc\xEA, \xE0, \x80";
  // Case does not matter in names, and CP1252 and WINDOWS-1252 name the same page.
  for (const char* name : {"CP1252", "WINDOWS-1252", "cp1252"}) {
    EXPECT_EQ(Convert(utf8, "UTF-8", name), ansi) << name;
    EXPECT_EQ(Convert(ansi, name, "UTF-8"), utf8) << name;
  }
}

TEST(CharsetWindows, WhatCodePage1252LacksIsOneQuestionMarkNeverALookAlike) {
  const struct {
    const char* what;
    std::string utf8;
    std::string ansi;
  } cases[] = {
      {"a with macron, which a best fit would turn into a", "ā", "?"},
      {"Chinese between letters", "a中b", "a?b"},
      {"emoji beyond the BMP", "x\xF0\x9F\x98\x80y", "x?y"},
      {"invalid UTF-8", "Jos\xE9 \xC0\xAF", "Jos? ??"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Convert(c.utf8, "UTF-8", "CP1252"), c.ansi) << c.what;
}

TEST(CharsetWindows, UnicodeInputToCodePage1252) {
  // The length is given because these inputs hold NUL bytes, which would end a C string early.
  EXPECT_EQ(Convert(std::string("A\0\x00\xD8\xE7\0", 6), "UTF-16LE", "CP1252"), "A?\xE7");
  EXPECT_EQ(Convert(std::string("\x3D\xD8\x00\xDE!\0", 6), "UTF-16LE", "CP1252"), "?!");
  EXPECT_EQ(Convert(std::string("\0\xE7\xDC\x00", 4), "UTF-16BE", "CP1252"), "\xE7?");
}

TEST(CharsetWindows, LatinPagesDifferWhereTheEuroIs) {
  EXPECT_EQ(Convert("€ç", "UTF-8", "ISO-8859-15"), "\xA4\xE7");
  // LATIN1 lacks the euro, so the same text costs a question mark there.
  EXPECT_EQ(Convert("€ç", "UTF-8", "LATIN1"), "?\xE7");
  EXPECT_EQ(Convert("\xA4", "ISO-8859-1", "UTF-8"), "¤");
}

TEST(CharsetWindows, AByteThatStartsNoCharacterCostsOneQuestionMark) {
  if (!::IsValidCodePage(932)) GTEST_SKIP() << "no code page 932 on this system";
  // 0x81 starts a two-byte character; a blank cannot end one, so it is read again on its own.
  EXPECT_EQ(Convert("\x81 A\x82\xA0", "CP932", "UTF-8"), "? Aあ");
}

TEST(CharsetWindows, UnknownNamesFailAsOnEverySystem) {
  // The list includes an empty name and a bare or malformed CP prefix, none of which may be read
  // as some page; both directions must throw.
  for (const char* name : {"KOI9-X", "CP99999", "ISO-8859-99", "CP", "CP12x", ""}) {
    EXPECT_THROW(Convert("a", name, "UTF-8"), std::runtime_error) << name;
    EXPECT_THROW(Convert("a", "UTF-8", name), std::runtime_error) << name;
  }
}

TEST(CharsetWindows, TheLocaleCharsetIsTheAnsiCodePage) {
  const UINT page = ::GetACP();
  // A system whose ANSI page is UTF-8 reports UTF-8, and any other system reports CP followed by
  // the page number. Text passed through ToLocale and then FromLocale must come back unchanged.
  EXPECT_EQ(platform::LocaleCharset(), page == CP_UTF8 ? "UTF-8" : "CP" + std::to_string(page));
  const std::string text = "Versão 1.2.7.0 instalada às 10h";
  EXPECT_EQ(platform::FromLocale(platform::ToLocale(text)), text);
  EXPECT_EQ(platform::ToLocale(text), Convert(text, "UTF-8", platform::LocaleCharset()));
}

}  // namespace
