#include "platform/ProgramSearch.h"

#include <algorithm>

#include "platform/SystemPaths.h"

namespace platform {
namespace {

// "C:\..." or "\\server\share\...": a folder that does not depend on the current drive or folder.
bool IsAbsolute(const std::string& folder) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (folder.size() >= 3 && folder[1] == ':' && separator(folder[2])) return true;
  return folder.size() >= 2 && separator(folder[0]) && separator(folder[1]);
}

}  // namespace

std::string ProgramFileName(std::string_view name) {
  return std::string(name) + ".exe";
}

std::vector<std::string> ProgramSearchFolders() {
  std::vector<std::string> folders;
  const std::string path = Environment("PATH");
  for (std::string::size_type start = 0; start <= path.size();) {
    const std::string::size_type end = std::min(path.find(';', start), path.size());
    std::string folder = path.substr(start, end - start);
    // PATH entries may be quoted when they hold a semicolon-free blank; the quotes are no part
    // of the name.
    folder.erase(std::remove(folder.begin(), folder.end(), '"'), folder.end());
    if (IsAbsolute(folder)) folders.push_back(WithTrailingSeparator(folder));
    start = end + 1;
  }
  return folders;
}

}  // namespace platform
