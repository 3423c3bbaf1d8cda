#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace config {

// How the configuration file is stored. The ERP program on Windows writes it in the ANSI code
// page (the locale's character set here) unless the file starts with a byte order mark; a
// rewrite keeps the file's encoding, mark and line break.
enum class IniEncoding { Locale, Utf8Bom, Utf16LeBom };

// One line of the file. A line that is not edited is written back as its own bytes, so that
// a character that did not decode (shown as "?") is not lost by a write elsewhere.
struct IniLine {
  std::string Text;   // UTF-8, without the line break
  std::string Bytes;  // as stored, with its line break (none on a last line without one)
};

struct IniText {
  std::vector<IniLine> Lines;
  IniEncoding Encoding = IniEncoding::Locale;
  std::string Eol = "\r\n";  // the file's first line break; CRLF when it has none
};

// Each line is decoded on its own: a character that does not decode spoils no other line.
IniText DecodeIniFile(std::string_view bytes);
// The bytes of a whole file: the byte order mark of encoding and the lines; a line without
// bytes of its own is encoded from its text and ended by eol, and so is a line without a
// line break that is not the last.
std::string EncodeIniFile(const std::vector<IniLine>& lines, std::string_view eol,
                          IniEncoding encoding);

}  // namespace config
