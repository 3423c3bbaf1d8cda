#pragma once

#include <string>
#include <vector>

// Conversions to UTF-8 that every platform's character set layer must give byte for byte: one
// "?" for each character that does not decode, and the text after it read in step.
namespace testsupport {

struct InvalidInputCase {
  const char* what;
  std::string input;
  const char* from;
  std::string expected;
};

inline std::vector<InvalidInputCase> InvalidInputCases() {
  return {
      {"lone high surrogate before a letter", std::string("A\0\x00\xD8x\0B\0", 8), "UTF-16LE",
       "A?xB"},
      {"lone low surrogate", std::string("\x00\xDCx\0", 4), "UTF-16LE", "?x"},
      {"high surrogate cut at the end", std::string("A\0\x3D\xD8", 4), "UTF-16LE", "A?"},
      {"odd byte at the end", std::string("A\0B", 3), "UTF-16LE", "A?"},
      {"surrogate pair", std::string("\x3D\xD8\x00\xDE", 4), "UTF-16LE", "\xF0\x9F\x98\x80"},
      {"big-endian lone surrogate", std::string("\xD8\x00\x00x", 4), "UTF-16BE", "?x"},
      {"Latin-1 byte in UTF-8", "Jos\xE9\r\na=b", "UTF-8", "Jos?\r\na=b"},
      {"cut sequence before a letter", "\xE2\x82x", "UTF-8", "?x"},
      {"encoded surrogate", "\xED\xA0\x80x", "UTF-8", "???x"},
      {"past U+10FFFF", "\xF4\x90\x80\x80x", "UTF-8", "????x"},
      {"overlong", "\xC0\xAFx", "UTF-8", "??x"},
      {"valid text unchanged", "ação \xF0\x9F\x98\x80", "UTF-8", "ação \xF0\x9F\x98\x80"},
  };
}

// UTF-8 to another character set: an invalid sequence and a character the target lacks are
// each one "?" of the target.
struct TargetCase {
  const char* what;
  std::string input;
  const char* to;
  std::string expected;
};

inline std::vector<TargetCase> Utf8ToTargetCases() {
  return {
      {"invalid byte to UTF-16",
       "a\xFF"
       "b",
       "UTF-16LE", std::string("a\0?\0b\0", 6)},
      {"invalid byte, Latin-1 letter and euro to Latin-1", "\xE9 é €", "ISO-8859-1", "? \xE9 ?"},
  };
}

}  // namespace testsupport
