#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "StartedInstallation.h"
#include "TempDir.h"
#include "app/InstanceLock.h"
#include "files/LeftoverTempFiles.h"
#include "platform/FileSystem.h"
#include "platform/TempFileBeside.h"

namespace {

namespace fs = std::filesystem;
using testsupport::WriteFile;

TEST(LeftoverTempName, OnlyATargetTheMarkerAndSixLettersOrDigits) {
  const struct {
    const char* name;
    bool leftover;
  } cases[] = {
      {"Quorvel.ini.atualizador-a1B2c3", true},
      {"Caixa.zip.atualizador-XXXXXX", true},
      {"x.atualizador-000000", true},
      {"Quorvel.ini", false},
      {"Quorvel.ini.atualizador-abc12", false},    // five
      {"Quorvel.ini.atualizador-abc1234", false},  // seven
      {"Quorvel.ini.atualizador-abc_12", false},   // not from mkstemp
      {"Quorvel.ini.atualizador-abc 12", false},
      {".atualizador-abcdef", false},  // no target
      {"atualizador-abcdef", false},   // the dump's private folder
      {"Quorvel.ini.atualizador-abcdef.bak", false},
      {"Quorvel.ini.Atualizador-abcdef", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files::IsLeftoverTempName(c.name), c.leftover) << c.name;
  }
}

// An installation folder with leftovers and look-alikes.
class LeftoverTempFilesTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return install.Path() + name; }
  void Clean() { files::RemoveLeftoverTempFiles(platform::FileSystem::Default(), install.Path()); }

  testsupport::TempDir install;
  testsupport::TempDir outside;
};

TEST_F(LeftoverTempFilesTest, RemovesLeftoversAtAnyDepthAndNothingElse) {
  const std::vector<std::string> removed = {
      "Quorvel.ini.atualizador-a1B2c3",
      "Caixa.zip.atualizador-Q9w8E7",
      "nfe/schemas/v4/leiaute.xsd.atualizador-zzzzzz",
      "nfse/logo/logo.png.atualizador-000000",
      "lib/plugins/x.dll.atualizador-AbCdEf",
  };
  const std::vector<std::string> kept = {
      "Quorvel.ini",
      "Quorvel.ini.atualizador-abc12",
      "nfe/schemas/.atualizador-abcdef",
      "nfe/schemas/leiaute.xsd.atualizador-abcdef.bak",
  };
  for (const std::string& name : removed) {
    fs::create_directories(fs::path(Path(name)).parent_path());
    WriteFile(Path(name), "x");
  }
  for (const std::string& name : kept)
    WriteFile(Path(name), "x");
  // A folder with a leftover's name is no leftover.
  fs::create_directories(Path("pasta.atualizador-abcdef/dentro"));
  Clean();
  for (const std::string& name : removed)
    EXPECT_FALSE(fs::exists(Path(name))) << name;
  for (const std::string& name : kept)
    EXPECT_TRUE(fs::exists(Path(name))) << name;
  EXPECT_TRUE(fs::is_directory(Path("pasta.atualizador-abcdef/dentro")));
}

TEST_F(LeftoverTempFilesTest, FollowsNoLinkToAFileOrAFolder) {
  WriteFile(outside.Path() + "alvo.atualizador-abcdef", "fora");
  fs::create_symlink(outside.Path() + "alvo.atualizador-abcdef", Path("elo.atualizador-abcdef"));
  fs::create_symlink(outside.Path(), Path("nfe"));

  Clean();
  EXPECT_TRUE(fs::is_symlink(Path("elo.atualizador-abcdef")));
  EXPECT_TRUE(fs::exists(outside.Path() + "alvo.atualizador-abcdef"));
}

// A program that saves its settings without the installation's lock (a profile saved from a
// window left open) may be writing its temporary file at that moment: it is not a leftover.
TEST_F(LeftoverTempFilesTest, KeepsATemporaryFileStillBeingWritten) {
  platform::FileSystem& files = platform::FileSystem::Default();
  WriteFile(Path("Quorvel.ini"), "[Sistema]\r\n");
  platform::TempFileBeside writing(files, Path("Quorvel.ini"));
  ASSERT_TRUE(writing.Created()) << writing.CreateError().message();
  ASSERT_FALSE(writing.Write("[Sistema]\r\n[Loja]\r\n"));
  Clean();
  ASSERT_TRUE(fs::exists(writing.Path()));
  ASSERT_FALSE(writing.Finish(0644, std::nullopt, false));
  ASSERT_FALSE(writing.Replace());
  EXPECT_EQ(testsupport::ReadFile(Path("Quorvel.ini")), "[Sistema]\r\n[Loja]\r\n");
}

TEST_F(LeftoverTempFilesTest, StopsBelowTheDeepestFolderAPackageCanReach) {
  std::string folder = install.Path();
  for (int depth = 1; depth <= files::kLeftoverDepth + 1; ++depth) {
    folder += "d/";
    fs::create_directory(folder);
    WriteFile(folder + "f.atualizador-" + (depth <= files::kLeftoverDepth ? "dentro" : "alem00"),
              "x");
  }
  Clean();
  // The last folder walked holds no leftover any more; the one below it keeps its own.
  EXPECT_FALSE(fs::exists(fs::path(folder).parent_path().parent_path() / "f.atualizador-dentro"));
  EXPECT_TRUE(fs::exists(folder + "f.atualizador-alem00"));
}

// A crash leaves its temporary files as they were a moment before, and the next start comes
// right after it: under the installation's lock they are removed whatever their age. While
// another updater holds the lock they may be its own, and stay.
TEST(LeftoverTempFilesAtStartup, TheNextStartRemovesWhatACrashLeftUnderTheLockOnly) {
  const struct {
    const char* name;
    bool anotherUpdaterRuns;
    bool removed;
  } cases[] = {
      {"the lock is free", false, true},
      {"another updater holds the lock", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::StartedInstallation started;
    const std::string& folder = started.installation.Path();
    const std::vector<std::string> leftovers = {"Caixa.zip.atualizador-k3J9pQ",
                                                "nfe/leiaute.xsd.atualizador-Zz0000"};
    fs::create_directory(folder + "nfe");
    for (const std::string& name : leftovers)
      WriteFile(folder + name, "meio pacote");
    // The marker without the unique part a temporary file has.
    WriteFile(folder + "Caixa.zip.atualizador-k3J9", "de outro programa");
    std::string refusal;
    std::unique_ptr<app::InstanceLock> other;
    if (c.anotherUpdaterRuns) {
      other = app::InstanceLock::Take(platform::FileSystem::Default(), folder, refusal);
      ASSERT_TRUE(other) << refusal;
    }

    ASSERT_TRUE(started.Start());
    for (const std::string& name : leftovers)
      EXPECT_EQ(fs::exists(folder + name), !c.removed) << name;
    EXPECT_TRUE(fs::exists(folder + "Caixa.zip.atualizador-k3J9"));
  }
}

}  // namespace
