/*
 * Provides byte-level and UTF-8 text helpers. They trim, compare and lower the case of text,
 * decode and encode UTF-8, replace invalid UTF-8, convert code page 1252 and parse integers.
 * Case-insensitive work goes through DecodeUtf8, then FoldCase on each code point, then EncodeUtf8
 * where text is returned. Invalid UTF-8 decodes byte by byte to the code point of that byte's
 * value, so such text still compares and folds. ValidUtf8Length is the strict check that ValidUtf8
 * repeats over the input.
 */
#include "text/Text.h"

#include <charconv>
#include <limits>

namespace text {
namespace {

char32_t FoldCase(char32_t c) {
  // Upper and lower case differ by 32 both in ASCII and in the Latin-1 range folded below.
  if (c >= U'A' && c <= U'Z') return c + 32;
  // Latin-1 upper-case letters À..Þ, except the multiplication sign.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

}  // namespace

std::string Trim(std::string_view s) {
  size_t begin = 0;
  size_t end = s.size();
  // Works on bytes, so no UTF-8 character is touched: every byte of a multi-byte sequence is 0x80
  // or more.
  while (begin < end && static_cast<unsigned char>(s[begin]) <= 32)
    ++begin;
  while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 32)
    --end;
  return std::string(s.substr(begin, end - begin));
}

bool SameText(std::string_view a, std::string_view b) {
  std::u32string ua = DecodeUtf8(a);
  std::u32string ub = DecodeUtf8(b);
  // Lengths are compared in code points after decoding, so texts of different byte lengths can
  // still match.
  if (ua.size() != ub.size()) return false;
  for (size_t i = 0; i < ua.size(); ++i) {
    if (FoldCase(ua[i]) != FoldCase(ub[i])) return false;
  }
  return true;
}

std::string LowerCase(std::string_view s) {
  std::u32string u = DecodeUtf8(s);
  for (char32_t& c : u)
    c = FoldCase(c);
  // A byte that decoded as Latin-1 comes back as two UTF-8 bytes, so the result can be longer than
  // the input.
  return EncodeUtf8(u);
}

std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      extra = 1;
      cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      extra = 2;
      cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      extra = 3;
      cp = b0 & 0x07;
    } else {
      out.push_back(b0);
      ++i;
      continue;
    }
    // The strict "<" makes sure all extra bytes exist before the loop reads them.
    bool valid = i + static_cast<size_t>(extra) < s.size();
    for (int k = 1; valid && k <= extra; ++k) {
      const auto bk = static_cast<unsigned char>(s[i + k]);
      if ((bk & 0xC0) != 0x80) {
        valid = false;
      } else {
        // For the bytes C3 A9, cp starts at 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (bk & 0x3F);
      }
    }
    const bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
    if (!valid || overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      // Only the lead byte is taken on failure, so decoding restarts at the next byte and the
      // following bytes are decoded on their own.
      out.push_back(b0);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) {
    // The thresholds pick the shortest form: 0xE9 is below 0x800, so it gives 0xC3 then 0xA9.
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

bool ParseInt32(std::string_view s, int& out) {
  if (s.empty()) return false;
  // from_chars takes "-" but not "+"; a "+" followed by another sign is not a number.
  const bool plus = s.front() == '+';
  // This check leaves "+" alone and "+-5" to fail, because stripping the "+" would leave "" or
  // "-5", both of which the steps below would accept or misread.
  if (plus && (s.size() == 1 || s[1] == '-')) return false;
  long long value = 0;
  const char* first = plus ? s.data() + 1 : s.data();
  const char* last = s.data() + s.size();
  // The value is read as 64 bits and range-checked afterwards, so "2147483648" fails the range
  // check rather than overflowing.
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last) return false;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    return false;
  }
  out = static_cast<int>(value);
  return true;
}

std::size_t ValidUtf8Length(std::string_view bytes, std::size_t& invalidLength) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // bytes must not be empty: the lead is read without a size check.
  const unsigned char lead = at(0);
  invalidLength = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The narrower bounds apply to the second byte only and are reset after it. For example, 0xE0
    // requires 0xA0 or more there, which rules out overlong three-byte forms.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size() || at(i) < low || at(i) > high) {
      // i counts the bytes already accepted, so a lead and one continuation followed by an ASCII
      // byte are replaced together by one "?", and the ASCII byte is kept.
      invalidLength = i;
      return 0;
    }
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

std::string ValidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t invalid = 0;
    const std::size_t valid = ValidUtf8Length(bytes, invalid);
    if (valid > 0) {
      out.append(bytes.substr(0, valid));
      bytes.remove_prefix(valid);
    } else {
      out.push_back('?');
      // invalidLength is at least 1, so each pass consumes bytes and the loop ends.
      bytes.remove_prefix(invalid);
    }
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  // 0x80 to 0x9F; from 0xA0 on the page is Latin-1.
  static constexpr char32_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::u32string decoded;
  decoded.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes below 0x80 and from 0xA0 on become the code point of the same value; only 0x80 to 0x9F
    // are looked up.
    decoded.push_back(byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte);
  }
  return EncodeUtf8(decoded);
}

}  // namespace text
