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

// Whether two names in one folder name the same file, as the file system compares names: byte
// for byte on POSIX systems; on Windows without regard to letter case (as NTFS compares them)
// and without the trailing dots and blanks that Windows drops when it opens a file.
bool SameFileName(std::string_view a, std::string_view b);

}  // namespace platform
