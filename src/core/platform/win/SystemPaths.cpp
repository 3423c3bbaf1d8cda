#include "platform/SystemPaths.h"

#include <windows.h>

#include <limits>
#include <vector>

#include "platform/win/WideText.h"

namespace platform {
namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

}  // namespace

std::string ExecutablePath() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A name that fills the buffer may have been cut short.
    if (length < path.size()) return win::Narrow(std::wstring_view(path.data(), length));
    if (path.size() >= std::numeric_limits<DWORD>::max() / 2) return {};
    path.resize(path.size() * 2);
  }
}

std::string FolderOf(const std::string& path) {
  const std::string::size_type separator = path.find_last_of("/\\");
  if (separator == std::string::npos) return "./";
  return path.substr(0, separator + 1);
}

// The separator added is the one the path already uses, so that a folder the system gave
// ("C:\Quorvel") reads as Windows writes it.
std::string WithTrailingSeparator(std::string folder) {
  if (!folder.empty() && IsSeparator(folder.back())) return folder;
  const std::string::size_type last = folder.find_last_of("/\\");
  folder.push_back(last == std::string::npos ? '/' : folder[last]);
  return folder;
}

std::string Environment(const char* name) {
  const std::wstring wide = win::Widen(name);
  std::vector<wchar_t> value(256);
  for (;;) {
    const DWORD length =
        ::GetEnvironmentVariableW(wide.c_str(), value.data(), static_cast<DWORD>(value.size()));
    // Unset and set to nothing read alike.
    if (length == 0) return {};
    if (length < value.size()) return win::Narrow(std::wstring_view(value.data(), length));
    // Too small: length is the size needed, terminator included.
    value.resize(length);
  }
}

}  // namespace platform
