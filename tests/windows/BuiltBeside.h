#pragma once

#include <string>

#include "platform/SystemPaths.h"

namespace testsupport {

// A program or library built beside this test program, where the tests look for it (UTF-8).
inline std::string BuiltBeside(const std::string& name) {
  return platform::FolderOf(platform::ExecutablePath()) + name;
}

}  // namespace testsupport
