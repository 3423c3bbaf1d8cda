#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The core keeps paths as UTF-8 text. std::filesystem reads a plain std::string in the system's
// narrow encoding, which on Windows is the ANSI code page, so every crossing goes through these.
namespace platform {

inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string utf8 = path.generic_u8string();
  return std::string(utf8.begin(), utf8.end());
}

}  // namespace platform
