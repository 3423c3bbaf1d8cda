#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "platform/Components.h"
#include "platform/PathText.h"

namespace {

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

TEST(Components, RegistrationStartsRegsvr32WithThePathAsOneArgument) {
  // No shell reads the path: blanks and "&" stay part of it, and regsvr32 runs to its end
  // without a box (it is silent) even though there is no such library.
  EXPECT_TRUE(platform::RegisterComponent(platform::ComponentFolder() +
                                          "nao existe & outro comando\\capicom.dll"));
}

}  // namespace
