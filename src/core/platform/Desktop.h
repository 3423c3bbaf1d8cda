#pragma once

#include <string>

namespace platform {

// The desktop folder that gets the programs' launchers. Linux: the user's, $XDG_DESKTOP_DIR,
// else XDG_DESKTOP_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Desktop. Windows: the
// desktop shared by all users. Ends with a separator.
std::string DesktopFolder();

// The folder of programs started at log-in. Linux: $XDG_CONFIG_HOME/autostart/. Windows: the
// Startup folder shared by all users. Ends with a separator.
std::string AutostartFolder();

// The file name extension of a launcher: ".desktop" for a desktop entry, ".lnk" for a shell
// link.
const char* LauncherExtension();

// Writes a launcher at path that starts program in its own folder, named and described by
// name; false when it cannot.
bool WriteLauncher(const std::string& path, const std::string& name, const std::string& program);

}  // namespace platform
