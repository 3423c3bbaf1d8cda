// The configuration file's reader and writer. Input: an operation byte, then section, key and
// value, each ended by a NUL byte, then the file's bytes. The file must come back byte for byte
// when nothing is edited; after an edit, what was written must read back, and the lines must
// decode again to the same texts.
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "config/IniDocument.h"
#include "config/IniEncoding.h"
#include "platform/Charset.h"
#include "text/Text.h"

namespace {

using config::IniDocument;
using config::IniLine;

std::string Utf8(std::string_view s) {
  return platform::Convert(s, "UTF-8", "UTF-8");
}

void CheckSameTexts(const std::vector<IniLine>& expected, const std::vector<IniLine>& actual) {
  FUZZ_CHECK(expected.size() == actual.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    FUZZ_CHECK(expected[i].Text == actual[i].Text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  fuzz::Fields fields{input.substr(1)};
  // Texts of the core are UTF-8: names and values are made valid first.
  const std::string section = Utf8(fields.Next());
  const std::string key = Utf8(fields.Next());
  std::string value = Utf8(fields.Next());
  const std::string_view file = fields.complete ? fields.rest : input;

  const config::IniText decoded = config::DecodeIniFile(file);
  for (const IniLine& line : decoded.Lines)
    FUZZ_CHECK(fuzz::IsValidUtf8(line.Text));
  IniDocument doc(decoded.Lines);
  FUZZ_CHECK(config::EncodeIniFile(doc.Lines(), decoded.Eol, decoded.Encoding) == file);
  (void)doc.Sections();
  if (!fields.complete) return 0;

  bool changed = false;
  switch (static_cast<unsigned char>(input[0]) % 3) {
    case 0:
      if (!config::IsValidIniName(section) || !config::IsValidIniName(key)) return 0;
      changed = doc.SetValue(section, key, value);
      break;
    case 1:
      changed = doc.DeleteKey(section, key);
      break;
    default:
      changed = doc.EraseSection(section);
      break;
  }
  const std::string written = config::EncodeIniFile(doc.Lines(), decoded.Eol, decoded.Encoding);
  FUZZ_CHECK(changed || written == file);
  const config::IniText reread = config::DecodeIniFile(written);
  FUZZ_CHECK(reread.Encoding == decoded.Encoding);
  CheckSameTexts(doc.Lines(), reread.Lines);
  // Lines that were not edited keep their bytes; only the old last line, which had no line
  // break, may be written anew.
  const bool utf16 = decoded.Encoding == config::IniEncoding::Utf16LeBom;
  for (std::size_t i = 0; i < doc.Lines().size(); ++i) {
    const std::string& before = doc.Lines()[i].Bytes;
    const bool ended = utf16
                           ? before.size() % 2 == 0 && before.ends_with(std::string_view("\n\0", 2))
                           : before.ends_with('\n');
    if (ended) FUZZ_CHECK(reread.Lines[i].Bytes == before);
  }
  if (static_cast<unsigned char>(input[0]) % 3 == 0) {
    for (char& c : value) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    const IniDocument again(reread.Lines);
    const std::optional<std::string> back = again.Value(section, key);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(*back == text::Trim(value));
  }
  return 0;
}
