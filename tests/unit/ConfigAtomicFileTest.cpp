/*
 * Tests config::ReplaceFileContents, which puts new contents at a path through a temporary file
 * and a final rename and chooses the file mode by a ModeRule. After success or failure, only the
 * target may remain in the folder. It also tests config::ReadFileContents, which returns either
 * the bytes or an error code.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "config/AtomicFile.h"
#include "config/ConfigError.h"

namespace {

using config::ModeRule;
using config::ReplaceFileContents;
using testsupport::ReadFile;
using testsupport::WriteFile;

class AtomicFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir.Path() + "arquivo.ini"; }
  static platform::FileSystem& Files() { return platform::FileSystem::Default(); }

  // Everything in the folder: no temporary file may stay behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // The 07777 mask keeps only the permission bits and drops the file type, so the result compares
  // directly with values like 0644.
  mode_t Mode() const {
    struct stat st {};
    EXPECT_EQ(stat(Path().c_str(), &st), 0);
    return st.st_mode & 07777;
  }

  testsupport::TempDir dir;
};

TEST_F(AtomicFileTest, ReplacesTheContentAndLeavesNothingElse) {
  WriteFile(Path(), "velho conteúdo bem mais longo");
  ReplaceFileContents(Files(), Path(), "novo", 0600, ModeRule::KeepExisting);
  EXPECT_EQ(ReadFile(Path()), "novo");
  EXPECT_EQ(Entries(), std::vector<std::string>{"arquivo.ini"});
}

// KeepExisting keeps a present file's mode even when it is wider than the requested 0644, so 0666
// stays. Force always applies the requested mode. With no file, both rules give the requested
// mode.
TEST_F(AtomicFileTest, GivesTheFileTheModeItsRuleAsksFor) {
  const struct {
    std::optional<mode_t> existing;  // nullopt: no file yet
    ModeRule rule;
    mode_t expected;
  } cases[] = {
      {std::nullopt, ModeRule::KeepExisting, 0644},
      {0640, ModeRule::KeepExisting, 0640},
      {0666, ModeRule::KeepExisting, 0666},
      {std::nullopt, ModeRule::Force, 0644},
      {0664, ModeRule::Force, 0644},
  };
  for (const auto& c : cases) {
    // Each case starts with no file at the path, so a mode left by the previous case cannot leak
    // in.
    std::filesystem::remove(Path());
    if (c.existing) {
      WriteFile(Path(), "x");
      ASSERT_EQ(chmod(Path().c_str(), *c.existing), 0);
    }
    ReplaceFileContents(Files(), Path(), "y", 0644, c.rule);
    EXPECT_EQ(Mode(), c.expected) << std::oct << c.existing.value_or(0);
  }
}

TEST_F(AtomicFileTest, FailureRaisesNamingTheFileAndRemovesTheTemporaryFile) {
  // A folder cannot be replaced by a file: the rename, the last step, fails.
  ASSERT_EQ(mkdir(Path().c_str(), 0755), 0);
  WriteFile(Path() + "/dentro", "x");
  try {
    ReplaceFileContents(Files(), Path(), "conteúdo", 0644, ModeRule::KeepExisting);
    ADD_FAILURE() << "replaced a folder";
  } catch (const config::ConfigError& e) {
    EXPECT_NE(std::string(e.what()).find(Path()), std::string::npos) << e.what();
  }
  // The folder still holds only the path that could not be replaced, so the temporary file was
  // removed after the rename failed.
  EXPECT_EQ(Entries(), std::vector<std::string>{"arquivo.ini"});
}

// A rename over a read-only file succeeds in a writable folder, even for the superuser. The
// refusal therefore has to come from ReplaceFileContents checking the mode itself, and content,
// mode and folder must all stay as they were.
TEST_F(AtomicFileTest, ReadOnlyFileIsRefusedEvenForTheSuperuser) {
  WriteFile(Path(), "original");
  ASSERT_EQ(chmod(Path().c_str(), 0444), 0);
  EXPECT_THROW(ReplaceFileContents(Files(), Path(), "novo", 0644, ModeRule::Force),
               config::ConfigError);
  EXPECT_EQ(ReadFile(Path()), "original");
  EXPECT_EQ(Mode(), 0444u);
  EXPECT_EQ(Entries(), std::vector<std::string>{"arquivo.ini"});
}

// A read returns all 7 bytes, including the embedded NUL. A missing file does not throw; it
// reports no_such_file_or_directory in Error.
TEST(ReadFileContents, ReportsTheErrorOfAMissingFile) {
  testsupport::TempDir dir;
  WriteFile(dir.Path() + "a", std::string("um\0dois", 7));
  EXPECT_EQ(config::ReadFileContents(platform::FileSystem::Default(), dir.Path() + "a").Bytes,
            std::string("um\0dois", 7));
  EXPECT_EQ(config::ReadFileContents(platform::FileSystem::Default(), dir.Path() + "b").Error,
            std::errc::no_such_file_or_directory);
}

}  // namespace
