#include "config/IniEncoding.h"

#include "platform/Charset.h"

namespace config {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

}  // namespace

IniText DecodeIniFile(std::string_view ABytes) {
  IniText result;
  if (ABytes.starts_with(kUtf16LeBom)) {
    result.Encoding = IniEncoding::Utf16LeBom;
    result.Text = platform::Convert(ABytes.substr(kUtf16LeBom.size()), "UTF-16LE", "UTF-8");
  } else if (ABytes.starts_with(kUtf8Bom)) {
    result.Encoding = IniEncoding::Utf8Bom;
    result.Text = platform::Convert(ABytes.substr(kUtf8Bom.size()), "UTF-8", "UTF-8");
  } else {
    result.Text = platform::FromLocale(ABytes);
  }
  const std::string::size_type lf = result.Text.find('\n');
  if (lf != std::string::npos && (lf == 0 || result.Text[lf - 1] != '\r')) result.Eol = "\n";
  return result;
}

std::string EncodeIniFile(std::string_view AText, IniEncoding AEncoding) {
  switch (AEncoding) {
    case IniEncoding::Utf16LeBom:
      return std::string(kUtf16LeBom) + platform::Convert(AText, "UTF-8", "UTF-16LE");
    case IniEncoding::Utf8Bom:
      return std::string(kUtf8Bom) + std::string(AText);
    case IniEncoding::Locale:
      break;
  }
  return platform::ToLocale(AText);
}

}  // namespace config
