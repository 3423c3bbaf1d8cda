/*
 * Tests the path helpers of the platform layer on Windows: taking the folder of a path, adding a
 * trailing separator, finding the running program and reading environment variables as UTF-8. Each
 * table-driven check prints its input on failure, so the failing case is named.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/FileSystem.h"
#include "platform/SystemPaths.h"

namespace {

// The folder keeps whatever separators the path had, mixed ones included, up to the last one. A
// bare name gives "./".
TEST(SystemPathsTest, FolderOfTakesEitherSeparator) {
  struct Case {
    const char* path;
    const char* folder;
  };
  for (const Case& c : {Case{"C:\\Quorvel\\atualizador.exe", "C:\\Quorvel\\"},
                        Case{"C:/Quorvel/atualizador.exe", "C:/Quorvel/"},
                        Case{"C:\\Quorvel/logs\\log.txt", "C:\\Quorvel/logs\\"},
                        Case{"\\\\servidor\\pasta\\Quorvel.ini", "\\\\servidor\\pasta\\"},
                        Case{"atualizador.exe", "./"}}) {
    EXPECT_EQ(platform::FolderOf(c.path), c.folder) << c.path;
  }
}

// The separator added matches the path: "\\" after a path that uses it, "/" otherwise. The empty
// folder becomes "/" alone.
TEST(SystemPathsTest, TrailingSeparatorFollowsThePath) {
  struct Case {
    const char* folder;
    const char* expected;
  };
  for (const Case& c :
       {Case{"C:\\Quorvel", "C:\\Quorvel\\"}, Case{"C:\\Quorvel\\", "C:\\Quorvel\\"},
        Case{"C:/Quorvel", "C:/Quorvel/"}, Case{"C:/Quorvel/", "C:/Quorvel/"},
        Case{"backup", "backup/"}, Case{"", "/"}}) {
    EXPECT_EQ(platform::WithTrailingSeparator(c.folder), c.expected) << c.folder;
  }
}

TEST(SystemPathsTest, ExecutablePathNamesTheRunningProgram) {
  const std::string path = platform::ExecutablePath();
  ASSERT_GT(path.size(), 4u);
  EXPECT_EQ(path.substr(path.size() - 4), ".exe");
  EXPECT_TRUE(platform::FileSystem::Default().Stat(path).regular) << path;
}

// The 1000 copies of ç below take 2000 UTF-8 bytes.
TEST(SystemPathsTest, EnvironmentIsReadInUtf8) {
  ASSERT_TRUE(::SetEnvironmentVariableW(L"ATUALIZADOR_TESTE", L"Conex\u00e3o \u20ac"));
  EXPECT_EQ(platform::Environment("ATUALIZADOR_TESTE"), "Conexão €");
  // Longer than a first guess of the buffer.
  const std::wstring longValue(1000, L'\u00e7');
  ASSERT_TRUE(::SetEnvironmentVariableW(L"ATUALIZADOR_TESTE", longValue.c_str()));
  std::string expected;
  for (int i = 0; i < 1000; ++i)
    expected += "ç";
  EXPECT_EQ(platform::Environment("ATUALIZADOR_TESTE"), expected);
  // Passing nullptr removes the variable; Environment then gives the empty text, not the old
  // value.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"ATUALIZADOR_TESTE", nullptr));
  EXPECT_EQ(platform::Environment("ATUALIZADOR_TESTE"), "");
}

}  // namespace
