#include "platform/Charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string_view>

#include "text/Text.h"

namespace platform {
namespace {

// One owner of an iconv descriptor.
class IconvHandle {
 public:
  IconvHandle(const std::string& from, const std::string& to)
      : handle_(iconv_open(to.c_str(), from.c_str())) {
    if (handle_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error("Conversão de " + from + " para " + to + " indisponível");
    }
  }
  ~IconvHandle() { iconv_close(handle_); }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  iconv_t get() const { return handle_; }

 private:
  iconv_t handle_;
};

bool IsUtf8Name(const std::string& name) {
  return text::SameText(name, "UTF-8") || text::SameText(name, "UTF8");
}

bool StartsWithNoCase(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() && text::SameText(name.substr(0, prefix.size()), prefix);
}

// Bytes of one code unit of a character set: an invalid unit is skipped whole, so that the
// text after it is read in step again.
std::size_t UnitSize(const std::string& name) {
  if (StartsWithNoCase(name, "UTF-16") || StartsWithNoCase(name, "UCS-2")) return 2;
  if (StartsWithNoCase(name, "UTF-32") || StartsWithNoCase(name, "UCS-4")) return 4;
  return 1;
}

// "?" in the target character set ("?" itself exists in every one of them).
std::string Substitute(const std::string& to) {
  IconvHandle cd("UTF-8", to);
  char question[] = "?";
  char* in = question;
  size_t inLeft = 1;
  char buffer[16];
  char* dst = buffer;
  size_t dstLeft = sizeof buffer;
  if (iconv(cd.get(), &in, &inLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) return "?";
  return std::string(buffer, static_cast<size_t>(dst - buffer));
}

}  // namespace

std::string LocaleCharset() {
  std::string name = nl_langinfo(CODESET);
  if (name.empty() || name == "ANSI_X3.4-1968" || text::SameText(name, "ASCII") ||
      text::SameText(name, "US-ASCII")) {
    return "UTF-8";
  }
  return name;
}

std::string Convert(std::string_view input, const std::string& from, const std::string& to) {
  // UTF-8 input is checked here: iconv lets some invalid forms through (code points beyond
  // U+10FFFF), and from here on every character that fails is one the target lacks.
  std::string checked;
  if (IsUtf8Name(from)) {
    checked = text::ValidUtf8(input);
    if (IsUtf8Name(to)) return checked;
    input = checked;
  }
  IconvHandle cd(from, to);
  const std::size_t unit = UnitSize(from);
  std::string out;
  out.reserve(input.size() + 16);
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    const size_t rc = iconv(cd.get(), &in, &inLeft, &dst, &dstLeft);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (rc != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    if (errno != EILSEQ && errno != EINVAL) {
      throw std::runtime_error("Falha na conversão de " + from + " para " + to);
    }
    // Skip one whole input character: for UTF-8 input the bytes of one code point, else one
    // code unit (a lone surrogate of UTF-16 is two bytes, not one).
    size_t skip = unit;
    if (IsUtf8Name(from)) {
      std::size_t invalid = 0;
      skip = text::ValidUtf8Length(std::string_view(in, inLeft), invalid);
      if (skip == 0) skip = invalid;
    }
    skip = std::min(skip, inLeft);
    in += skip;
    inLeft -= skip;
    out += Substitute(to);
  }
  // Flush any shift state of stateful encodings.
  char* dst = buffer;
  size_t dstLeft = sizeof buffer;
  if (iconv(cd.get(), nullptr, nullptr, &dst, &dstLeft) != static_cast<size_t>(-1)) {
    out.append(buffer, static_cast<size_t>(dst - buffer));
  }
  return out;
}

std::string ToLocale(std::string_view utf8) {
  return Convert(utf8, "UTF-8", LocaleCharset());
}

std::string FromLocale(std::string_view bytes) {
  return Convert(bytes, LocaleCharset(), "UTF-8");
}

}  // namespace platform
