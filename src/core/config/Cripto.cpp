#include "config/Cripto.h"

#include <algorithm>

#include "text/Text.h"

namespace config {
namespace {

// Above 13, so that no character scrambles into a line feed or a carriage return: a scrambled
// dump stays one scrambled line per line.
constexpr char32_t kShift = 17;

// Codes are UTF-16 units in the ERP, so every result is taken modulo 65536. A result in the
// surrogate range is no character on its own and has no UTF-8 form: it becomes U+FFFD.
std::string Shift(std::string_view text, char32_t (*step)(char32_t)) {
  std::u32string chars = text::DecodeUtf8(text);
  for (char32_t& c : chars) {
    c = step(c) & 0xFFFF;
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
  }
  return text::EncodeUtf8(chars);
}

}  // namespace

std::string Cripto(std::string_view text) {
  return Shift(text, [](char32_t c) -> char32_t { return (c & 0xFF) + kShift; });
}

std::string Decripto(std::string_view text) {
  return Shift(text, [](char32_t c) -> char32_t { return c - kShift; });
}

std::string PadLeft(std::string_view text, int width, char fill) {
  const std::u32string chars = text::DecodeUtf8(text);
  const std::size_t size = static_cast<std::size_t>(std::max(width, 0));
  if (chars.size() >= size) return text::EncodeUtf8(chars.substr(0, size));
  return std::string(size - chars.size(), fill) + std::string(text);
}

}  // namespace config
