#pragma once

#include <string>

namespace platform {

// The user's desktop folder: $XDG_DESKTOP_DIR, else XDG_DESKTOP_DIR of
// $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Desktop. Ends with "/".
std::string DesktopFolder();

// The folder of programs started at log-in: $XDG_CONFIG_HOME/autostart/. Ends with "/".
std::string AutostartFolder();

// Writes a launcher for a program (a ".desktop" entry) at path; false when it cannot.
bool WriteLauncher(const std::string& path, const std::string& name, const std::string& program);

}  // namespace platform
