#pragma once

#include <string>

namespace platform {

// Full path of the running executable.
std::string ExecutablePath();

// Folder of a path, with a trailing "/".
std::string FolderOf(const std::string& path);

// Makes sure a folder path ends with "/".
std::string WithTrailingSeparator(std::string folder);

// Current value of an environment variable, empty when unset.
std::string Environment(const char* name);

}  // namespace platform
