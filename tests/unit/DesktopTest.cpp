/*
 * Tests platform::DesktopFolder, which locates the user's desktop folder, and
 * platform::WriteLauncher, which writes a desktop launcher entry. The folder comes first from
 * XDG_DESKTOP_DIR, then from the XDG_DESKTOP_DIR line of user-dirs.dirs under XDG_CONFIG_HOME, and
 * otherwise from Desktop under HOME. The result always ends with a slash.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "platform/Desktop.h"

namespace {

using testsupport::ScopedEnv;

TEST(DesktopFolder, EnvironmentThenUserDirsThenHome) {
  testsupport::TempDir home;
  testsupport::TempDir config;
  ScopedEnv homeVar{"HOME", home.Path()};
  ScopedEnv configVar{"XDG_CONFIG_HOME", config.Path()};
  {
    ScopedEnv desktop{"XDG_DESKTOP_DIR", "/srv/mesa"};
    EXPECT_EQ(platform::DesktopFolder(), "/srv/mesa/");
  }
  // Clears the variable so the fallbacks apply; no user-dirs.dirs exists yet, so HOME decides.
  ScopedEnv noDesktop{"XDG_DESKTOP_DIR", std::nullopt};
  EXPECT_EQ(platform::DesktopFolder(), home.Path() + "Desktop/");
  testsupport::WriteFile(config.Path() + "user-dirs.dirs",
                         "# comentário\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                         "XDG_DESKTOP_DIR=\"$HOME/Área de trabalho\"\n");
  // $HOME is expanded, while the comment and the other keys in the file are ignored.
  EXPECT_EQ(platform::DesktopFolder(), home.Path() + "Área de trabalho/");
}

TEST(WriteLauncher, QuotesTheProgramAndIsExecutable) {
  testsupport::TempDir dir;
  const std::string path = dir.Path() + "Velmora Quorvel.desktop";
  ASSERT_TRUE(platform::WriteLauncher(path, "Velmora Quorvel", "/opt/a b/100%\"$x\\.exe"));
  const std::string entry = testsupport::ReadFile(path);
  // The path is quoted as a whole and % is doubled. A quote, dollar sign or backslash gets a
  // backslash in front, and then every backslash is doubled again, so one backslash in the path
  // becomes four.
  EXPECT_NE(entry.find("Exec=\"/opt/a b/100%%\\\\\"\\\\$x\\\\\\\\.exe\"\n"), std::string::npos)
      << entry;
  // The Path line holds the program's folder, unquoted.
  EXPECT_NE(entry.find("Path=/opt/a b/\n"), std::string::npos);
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::owner_exec);
}

}  // namespace
