#pragma once

#include <string>
#include <string_view>

// The locale's character set: log files, dumps and the swap script are written in it, and server
// replies are decoded from it. On Windows it is the ANSI code page; elsewhere the locale's own
// character set stands in for it.
namespace platform {

// Name of the locale's character set as iconv knows it ("CP1252" for a Windows code page). The
// plain C/POSIX locale reports ASCII; it is taken as UTF-8 so that Portuguese texts are not reduced
// to question marks.
std::string LocaleCharset();

// UTF-8 to the locale's character set; characters it lacks become "?".
std::string ToLocale(std::string_view utf8);

// The locale's character set to UTF-8; bytes that are not valid in it become "?".
std::string FromLocale(std::string_view bytes);

// Text between two named character sets, with "?" for what the target lacks and one "?" for
// each invalid character of the input (a lone UTF-16 surrogate is one character: the text
// after it is read in step).
std::string Convert(std::string_view input, const std::string& from, const std::string& to);

}  // namespace platform
