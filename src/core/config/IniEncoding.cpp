#include "config/IniEncoding.h"

#include "platform/Charset.h"

namespace config {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

std::string_view Mark(IniEncoding encoding) {
  switch (encoding) {
    case IniEncoding::Utf16LeBom:
      return kUtf16LeBom;
    case IniEncoding::Utf8Bom:
      return kUtf8Bom;
    case IniEncoding::Locale:
      break;
  }
  return {};
}

std::string FromFile(std::string_view bytes, IniEncoding encoding) {
  switch (encoding) {
    case IniEncoding::Utf16LeBom:
      return platform::Convert(bytes, "UTF-16LE", "UTF-8");
    case IniEncoding::Utf8Bom:
      return platform::Convert(bytes, "UTF-8", "UTF-8");
    case IniEncoding::Locale:
      break;
  }
  return platform::FromLocale(bytes);
}

std::string ToFile(std::string_view text, IniEncoding encoding) {
  switch (encoding) {
    case IniEncoding::Utf16LeBom:
      return platform::Convert(text, "UTF-8", "UTF-16LE");
    case IniEncoding::Utf8Bom:
      return platform::Convert(text, "UTF-8", "UTF-8");
    case IniEncoding::Locale:
      break;
  }
  return platform::ToLocale(text);
}

std::size_t UnitSize(IniEncoding encoding) {
  return encoding == IniEncoding::Utf16LeBom ? 2 : 1;
}

// Where the line feed that ends the line at begin starts, or npos. A UTF-16 line feed is a
// whole code unit, so only even offsets count; the locale's character sets keep ASCII bytes
// for themselves.
std::size_t FindLineFeed(std::string_view bytes, std::size_t begin, IniEncoding encoding) {
  if (encoding != IniEncoding::Utf16LeBom) return bytes.find('\n', begin);
  for (std::size_t i = begin; i + 1 < bytes.size(); i += 2) {
    if (bytes[i] == '\n' && bytes[i + 1] == '\0') return i;
  }
  return std::string_view::npos;
}

}  // namespace

IniText DecodeIniFile(std::string_view bytes) {
  IniText result;
  if (bytes.starts_with(kUtf16LeBom)) {
    result.Encoding = IniEncoding::Utf16LeBom;
  } else if (bytes.starts_with(kUtf8Bom)) {
    result.Encoding = IniEncoding::Utf8Bom;
  }
  bytes.remove_prefix(Mark(result.Encoding).size());
  const std::size_t unit = UnitSize(result.Encoding);
  const std::string cr = ToFile("\r", result.Encoding);
  bool firstBreak = true;
  std::size_t begin = 0;
  while (begin < bytes.size()) {
    const std::size_t lf = FindLineFeed(bytes, begin, result.Encoding);
    const bool ended = lf != std::string_view::npos;
    const std::size_t end = ended ? lf + unit : bytes.size();
    std::string_view content = bytes.substr(begin, (ended ? lf : end) - begin);
    const bool crlf = ended && content.ends_with(cr);
    if (crlf) content.remove_suffix(cr.size());
    if (ended && firstBreak) {
      result.Eol = crlf ? "\r\n" : "\n";
      firstBreak = false;
    }
    result.Lines.push_back(
        {FromFile(content, result.Encoding), std::string(bytes.substr(begin, end - begin))});
    begin = end;
  }
  return result;
}

std::string EncodeIniFile(const std::vector<IniLine>& lines, std::string_view eol,
                          IniEncoding encoding) {
  std::string out(Mark(encoding));
  const std::size_t unit = UnitSize(encoding);
  const std::string lineEnd = ToFile(eol, encoding);
  const std::string cr = ToFile("\r", encoding);
  const std::string crlf = ToFile("\r\n", encoding);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const IniLine& line = lines[i];
    const bool last = i + 1 == lines.size();
    // A last line cut inside a UTF-16 unit would put every line after it out of step.
    if (line.Bytes.empty() || (!last && line.Bytes.size() % unit != 0)) {
      out += ToFile(line.Text, encoding) + lineEnd;
      continue;
    }
    out += line.Bytes;
    // The old last line gets the line break it lacked when lines follow it now; one that ends
    // with a carriage return needs a whole CRLF, or it would lose that character.
    if (!last &&
        FindLineFeed(line.Bytes, line.Bytes.size() - unit, encoding) == std::string_view::npos) {
      out += line.Bytes.ends_with(cr) ? crlf : lineEnd;
    }
  }
  return out;
}

}  // namespace config
