/*
 * Lists the absolute folders named in PATH, each ending in "/"; on POSIX a program's file name is
 * the name as given, with no suffix.
 */
#include "platform/ProgramSearch.h"

#include <algorithm>

#include "platform/SystemPaths.h"

namespace platform {

std::string ProgramFileName(std::string_view name) {
  return std::string(name);
}

std::vector<std::string> ProgramSearchFolders() {
  std::vector<std::string> folders;
  const std::string path = Environment("PATH");
  for (std::string::size_type start = 0; start <= path.size();) {
    // Example: "/usr/bin::bin:/opt" gives "/usr/bin/" and "/opt/"; the empty entry and the
    // relative "bin" are skipped.
    const std::string::size_type colon = std::min(path.find(':', start), path.size());
    const std::string folder = path.substr(start, colon - start);
    if (!folder.empty() && folder.front() == '/') folders.push_back(WithTrailingSeparator(folder));
    start = colon + 1;
  }
  return folders;
}

}  // namespace platform
