#include "platform/Desktop.h"

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/SystemPaths.h"
#include "platform/posix/ConfigHome.h"

namespace platform {
namespace {

std::string Home() {
  const std::string home = Environment("HOME");
  return home.empty() ? "/" : WithTrailingSeparator(home);
}

// XDG_DESKTOP_DIR="$HOME/Área de trabalho" as user-dirs.dirs writes it.
std::string FromUserDirs() {
  std::ifstream in(UserConfigHome() + "/user-dirs.dirs");
  for (std::string line; std::getline(in, line);) {
    const std::string key = "XDG_DESKTOP_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (value.rfind("$HOME/", 0) == 0) value = Home() + value.substr(6);
    if (value.rfind('/', 0) == 0) return value;
  }
  return {};
}

// A value of a desktop entry: no line break may end the entry's line early.
std::string EntryValue(std::string value) {
  for (char& ch : value) {
    if (ch == '\n' || ch == '\r') ch = ' ';
  }
  return value;
}

// Exec quoting of desktop entries: the program in double quotes; " ` $ get a backslash and a
// backslash becomes four (the entry's string escapes apply first), % is doubled.
std::string ExecQuoted(const std::string& program) {
  std::string quoted = "\"";
  for (char ch : program) {
    if (ch == '\\') {
      quoted += "\\\\\\\\";
    } else if (ch == '"' || ch == '`' || ch == '$') {
      quoted += "\\\\";
      quoted += ch;
    } else if (ch == '%') {
      quoted += "%%";
    } else {
      quoted += ch;
    }
  }
  return quoted + "\"";
}

}  // namespace

std::string DesktopFolder() {
  std::string folder = Environment("XDG_DESKTOP_DIR");
  if (folder.empty()) folder = FromUserDirs();
  if (folder.empty()) folder = Home() + "Desktop";
  return WithTrailingSeparator(folder);
}

std::string AutostartFolder() {
  return WithTrailingSeparator(UserConfigHome() + "/autostart");
}

const char* LauncherExtension() {
  return ".desktop";
}

bool WriteLauncher(const std::string& path, const std::string& name, const std::string& program) {
  const std::string folder = FolderOf(program);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "[Desktop Entry]\n"
         "Type=Application\n"
         "Name="
      << EntryValue(name)
      << "\n"
         "Comment="
      << EntryValue(name)
      << "\n"
         "Exec="
      << EntryValue(ExecQuoted(program))
      << "\n"
         "Path="
      << EntryValue(folder)
      << "\n"
         "Terminal=false\n";
  out.close();
  if (!out) return false;
  // Desktops run launchers only when they are executable.
  return ::chmod(path.c_str(), 0755) == 0;
}

}  // namespace platform
