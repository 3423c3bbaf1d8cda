#pragma once

#include <string>
#include <string_view>

namespace config {

// How the configuration file is stored. The ERP program on Windows writes it in the ANSI code
// page (the locale's character set here) unless the file starts with a byte order mark; a
// rewrite keeps the file's encoding, mark and line break.
enum class IniEncoding { Locale, Utf8Bom, Utf16LeBom };

struct IniText {
  std::string Text;  // UTF-8, without the byte order mark
  IniEncoding Encoding = IniEncoding::Locale;
  std::string Eol = "\r\n";  // the file's first line break; CRLF when it has none
};

IniText DecodeIniFile(std::string_view ABytes);
std::string EncodeIniFile(std::string_view AText, IniEncoding AEncoding);

}  // namespace config
