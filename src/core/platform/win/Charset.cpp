#include "platform/Charset.h"

#include <limits>
#include <stdexcept>

#include "platform/win/WideText.h"
#include "text/Text.h"

namespace platform {
namespace {

// The system converts from and to these two only through wide text: their bytes are laid out
// here.
constexpr UINT kUtf16Le = 1200;
constexpr UINT kUtf16Be = 1201;
constexpr UINT kAscii = 20127;
constexpr UINT kIsoLatinBase = 28590;  // ISO-8859-n is code page 28590 + n

bool StartsWithNoCase(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() && text::SameText(name.substr(0, prefix.size()), prefix);
}

// The number after prefix, when name is prefix and digits only.
UINT NumberAfter(std::string_view name, std::string_view prefix) {
  if (!StartsWithNoCase(name, prefix)) return 0;
  const std::string_view digits = name.substr(prefix.size());
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  int number = 0;
  return text::ParseInt32(digits, number) ? static_cast<UINT>(number) : 0;
}

// The code page of a character set named as the rest of the core names them (iconv's names),
// or 0 when the system has none.
UINT CodePageOf(const std::string& name) {
  if (text::SameText(name, "UTF-8") || text::SameText(name, "UTF8")) return CP_UTF8;
  if (text::SameText(name, "UTF-16LE")) return kUtf16Le;
  if (text::SameText(name, "UTF-16BE")) return kUtf16Be;
  if (text::SameText(name, "ASCII") || text::SameText(name, "US-ASCII")) return kAscii;
  if (text::SameText(name, "LATIN1")) return kIsoLatinBase + 1;
  UINT page = 0;
  if (const UINT part = NumberAfter(name, "ISO-8859-"); part >= 1 && part <= 16) {
    page = kIsoLatinBase + part;
  } else if (const UINT number = NumberAfter(name, "CP"); number != 0) {
    page = number;
  } else if (const UINT windows = NumberAfter(name, "WINDOWS-"); windows != 0) {
    page = windows;
  } else if (const UINT ibm = NumberAfter(name, "IBM"); ibm != 0) {
    page = ibm;
  }
  return page != 0 && ::IsValidCodePage(page) ? page : 0;
}

int SizeForApi(std::size_t size) {
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::length_error("Texto grande demais para conversão");
  }
  return static_cast<int>(size);
}

bool IsHighSurrogate(wchar_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(wchar_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// UTF-16 bytes to wide text; a lone surrogate and an odd byte at the end are one "?" each.
std::wstring FromUtf16(std::string_view bytes, bool bigEndian) {
  const auto unitAt = [&](std::size_t i) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<wchar_t>(bigEndian ? first << 8 | second : second << 8 | first);
  };
  std::wstring wide;
  wide.reserve(bytes.size() / 2 + 1);
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const wchar_t unit = unitAt(i);
    if (IsHighSurrogate(unit) && i + 3 < bytes.size() && IsLowSurrogate(unitAt(i + 2))) {
      wide.push_back(unit);
      wide.push_back(unitAt(i + 2));
      i += 2;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      wide.push_back(L'?');
    } else {
      wide.push_back(unit);
    }
  }
  if (i < bytes.size()) wide.push_back(L'?');
  return wide;
}

std::string ToUtf16(std::wstring_view wide, bool bigEndian) {
  std::string bytes;
  bytes.reserve(wide.size() * 2);
  for (const wchar_t unit : wide) {
    const char high = static_cast<char>(unit >> 8 & 0xFF);
    const char low = static_cast<char>(unit & 0xFF);
    bytes.push_back(bigEndian ? high : low);
    bytes.push_back(bigEndian ? low : high);
  }
  return bytes;
}

// Some code pages (the ISO-2022 family, UTF-7, Symbol) refuse every flag.
int ToWide(UINT page, DWORD flags, std::string_view bytes, wchar_t* out, int outSize) {
  int length =
      ::MultiByteToWideChar(page, flags, bytes.data(), SizeForApi(bytes.size()), out, outSize);
  if (length == 0 && ::GetLastError() == ERROR_INVALID_FLAGS) {
    length = ::MultiByteToWideChar(page, 0, bytes.data(), SizeForApi(bytes.size()), out, outSize);
  }
  return length;
}

// Bytes of a code page to wide text. When some byte is not valid in the page the text is read
// one character at a time, each invalid one a "?" and the text after it read in step.
std::wstring FromCodePage(std::string_view bytes, UINT page) {
  if (bytes.empty()) return {};
  const int length = ToWide(page, MB_ERR_INVALID_CHARS, bytes, nullptr, 0);
  if (length > 0) {
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (ToWide(page, MB_ERR_INVALID_CHARS, bytes, wide.data(), length) == length) return wide;
  }
  if (::GetLastError() != ERROR_NO_UNICODE_TRANSLATION) {
    throw std::runtime_error("Falha na conversão da página de código " + std::to_string(page) +
                             ": " + win::LastError().message());
  }
  std::wstring wide;
  wide.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t size = i + 1 < bytes.size() && ::IsDBCSLeadByteEx(page, bytes[i]) ? 2 : 1;
    wchar_t units[2];
    const int got = ToWide(page, MB_ERR_INVALID_CHARS, bytes.substr(i, size), units, 2);
    if (got > 0) {
      wide.append(units, static_cast<std::size_t>(got));
      i += size;
    } else {
      wide.push_back(L'?');
      ++i;  // one code unit: a bad trail byte is read again on its own
    }
  }
  return wide;
}

// Wide text to a code page with "?" for what the page lacks. Without WC_NO_BEST_FIT_CHARS the
// system would write a look-alike ("a" for "ā"), which the log could not tell from the text.
std::string ToCodePage(std::wstring_view wide, UINT page) {
  // No ANSI code page holds characters beyond the BMP: a pair is one missing character, not
  // two.
  std::wstring units;
  units.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    if (IsHighSurrogate(wide[i]) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
      units.push_back(L'?');
      ++i;
    } else {
      units.push_back(wide[i]);
    }
  }
  if (units.empty()) return {};
  const int size = SizeForApi(units.size());
  const auto convert = [&](char* out, int outSize) {
    int length = ::WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, units.data(), size, out, outSize,
                                       "?", nullptr);
    if (length == 0 &&
        (::GetLastError() == ERROR_INVALID_FLAGS || ::GetLastError() == ERROR_INVALID_PARAMETER)) {
      length = ::WideCharToMultiByte(page, 0, units.data(), size, out, outSize, nullptr, nullptr);
    }
    return length;
  };
  const int length = convert(nullptr, 0);
  std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length <= 0 || convert(bytes.data(), length) != length) {
    throw std::runtime_error("Falha na conversão para a página de código " + std::to_string(page) +
                             ": " + win::LastError().message());
  }
  return bytes;
}

std::wstring Decode(std::string_view input, UINT page) {
  switch (page) {
    case CP_UTF8:
      return win::Widen(text::ValidUtf8(input));
    case kUtf16Le:
    case kUtf16Be:
      return FromUtf16(input, page == kUtf16Be);
    default:
      return FromCodePage(input, page);
  }
}

// wide holds no lone surrogate: every decoder above replaces them.
std::string Encode(std::wstring_view wide, UINT page) {
  switch (page) {
    case CP_UTF8:
      return win::Narrow(wide);
    case kUtf16Le:
    case kUtf16Be:
      return ToUtf16(wide, page == kUtf16Be);
    default:
      return ToCodePage(wide, page);
  }
}

}  // namespace

std::string LocaleCharset() {
  const UINT page = ::GetACP();
  return page == CP_UTF8 ? "UTF-8" : "CP" + std::to_string(page);
}

std::string Convert(std::string_view input, const std::string& from, const std::string& to) {
  const UINT source = CodePageOf(from);
  const UINT target = CodePageOf(to);
  if (source == 0 || target == 0) {
    throw std::runtime_error("Conversão de " + from + " para " + to + " indisponível");
  }
  if (source == CP_UTF8 && target == CP_UTF8) return text::ValidUtf8(input);
  return Encode(Decode(input, source), target);
}

std::string ToLocale(std::string_view utf8) {
  return Convert(utf8, "UTF-8", LocaleCharset());
}

std::string FromLocale(std::string_view bytes) {
  return Convert(bytes, LocaleCharset(), "UTF-8");
}

}  // namespace platform
