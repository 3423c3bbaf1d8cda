/*
 * Splits an entry name on "/" or "\" and rebuilds it from its non-empty parts other than ".",
 * joined by "/", after refusing names that start at a root or drive or hold a zero byte.
 */
#include "files/zip/SafePath.h"

namespace files::zip {
namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::optional<std::string> SafeRelativePath(std::string_view name) {
  if (name.empty() || IsSeparator(name.front())) return std::nullopt;
  if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') return std::nullopt;
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  std::string path;
  std::size_t start = 0;
  // The "<=" also visits the empty part after a trailing separator, so "a/" gives the parts "a"
  // and "" and the result "a".
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !IsSeparator(name[end]))
      ++end;
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") return std::nullopt;
    // "a//b" and "a/./b" name the same file as "a/b".
    if (!part.empty() && part != ".") {
      if (!path.empty()) path += '/';
      path += part;
    }
    start = end + 1;
  }
  // Names made only of "." parts, such as "./", leave nothing here.
  if (path.empty()) return std::nullopt;
  return path;
}

}  // namespace files::zip
