#pragma once

#include <algorithm>
#include <string>

namespace platform::win {

// The core joins paths with "/"; what is handed to the shell or written into a batch file takes
// Windows' own separator.
inline std::string WithBackslashes(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

}  // namespace platform::win
