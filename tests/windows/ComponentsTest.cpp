#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "BuiltBeside.h"
#include "TempDir.h"
#include "platform/Components.h"
#include "platform/PathText.h"

namespace {

namespace fs = std::filesystem;

TEST(Components, TheFolderIsTheSystemFolderOfThirtyTwoBitPrograms) {
  const std::string folder = platform::ComponentFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  std::string name = platform::Utf8FromPath(platform::PathFromUtf8(folder).parent_path());
  for (char& c : name)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // SysWOW64 on a 64-bit Windows (this test program is 64-bit).
  EXPECT_TRUE(name.ends_with("/syswow64")) << folder;
}

// regsvr32's own outcome is the answer. No shell reads the path: blanks and "&" stay part of it,
// and regsvr32 runs to its end without a box (it is silent).
TEST(Components, RegistrationTellsWhetherTheLibraryRegisteredItself) {
  const testsupport::TempDir temp(testsupport::kAccentedFolderPrefix);
  const std::string folder = temp.Path() + "Caixa & Cia\\";
  fs::create_directory(platform::PathFromUtf8(folder));
  const fs::path probe = platform::PathFromUtf8(testsupport::BuiltBeside("component_probe.dll"));
  fs::copy_file(probe, platform::PathFromUtf8(folder + "aceita ção.dll"));
  fs::copy_file(probe, platform::PathFromUtf8(folder + "recusa.dll"));
  testsupport::WriteFile(folder + "texto.dll", "não é uma biblioteca");
  const struct {
    const char* name;
    platform::Registration expected;
  } cases[] = {
      {"aceita ção.dll", platform::Registration::Registered},
      {"recusa.dll", platform::Registration::Failed},
      {"texto.dll", platform::Registration::Failed},
      {"não existe.dll", platform::Registration::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::RegisterComponent(folder + c.name), c.expected);
  }
}

}  // namespace
