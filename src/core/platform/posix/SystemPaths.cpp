/*
 * POSIX path helpers: the running executable's location, "/"-separated folder handling,
 * environment lookups and the user's configuration folder.
 */
#include "platform/SystemPaths.h"
#include "platform/posix/ConfigHome.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace platform {

std::string ExecutablePath() {
  std::error_code ec;
  // Reads the Linux /proc link; on failure the result is an empty string.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  // Example: "/usr/bin/app" gives "/usr/bin/", and "app" gives "./".
  if (slash == std::string::npos) return "./";
  return path.substr(0, slash + 1);
}

std::string WithTrailingSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string UserConfigHome() {
  const std::string xdg = Environment("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME is returned as it stands, with no "/.config" added.
  if (!xdg.empty()) return xdg;
  std::string home = Environment("HOME");
  if (home.empty()) {
    // The password database is consulted only when HOME is unset or empty.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
  }
  return home + "/.config";
}

}  // namespace platform
