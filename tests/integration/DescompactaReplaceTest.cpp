/*
 * Tests files::zip::Extraction when an entry's target is blocked: held in use, in a read-only
 * folder or file, or inflated past its declared size. Install opens the package with Reader,
 * stages entries in order and commits only after all were staged, returning the first failure. The
 * RetryQuestion callback gets the in-use text and an attempt number; its answer decides whether
 * the replace is tried again. Every case checks that the former file keeps its content and that no
 * staged file remains.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "FaultyFileSystem.h"
#include "TempDir.h"
#include "ZipBuilder.h"
#include "files/zip/Extraction.h"
#include "files/zip/Reader.h"
#include "platform/FileSystem.h"

namespace {

using Strings = std::vector<std::string>;
using testsupport::ReadFile;
using testsupport::WriteFile;

// The exact text the in-use question and the final failure carry for Package's one entry.
const std::string kInUse =
    "File PASTA/RELATóRIO.BIN is still in use.\r\rPlease Close it for update.";

// Folders are listed too, sorted, with the root prefix cut off, so any leftover temporary file or
// folder changes the result.
Strings Tree(const std::string& root) {
  Strings paths;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    paths.push_back(e.path().string().substr(root.size()));
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A package with one entry whose target the test blocks before extracting.
struct Package {
  // The target's folder exists before extraction, so each test can write a former file there and
  // block it.
  Package() {
    std::filesystem::create_directories(dest + "pasta");
    testsupport::ZipBuilder zip;
    zip.Add({.name = "pasta/Relatório.bin", .data = "versão nova"});
    WriteFile(package, zip.Build());
  }
  testsupport::TempDir dir;
  const std::string package = dir.Path() + "pacote.zip";
  const std::string dest = dir.Path() + "destino/";
  const std::string target = dest + "pasta/Relatório.bin";
};

// Installs every entry of package below dest through files; the failure, if any.
std::optional<files::zip::Failure> Install(platform::FileSystem& files, const Package& s,
                                           const files::zip::RetryQuestion& retry) {
  auto opened = files::zip::Reader::Open(files, s.package);
  // A package that cannot be opened is returned as its Failure, with nothing staged.
  if (auto* failure = std::get_if<files::zip::Failure>(&opened)) return *failure;
  files::zip::Reader& reader = std::get<files::zip::Reader>(opened);
  files::zip::Extraction extraction(files, reader, s.dest, retry);
  for (std::size_t i = 0; i < reader.Count(); ++i) {
    // Stops at the first staging failure without calling Commit, so nothing is replaced.
    if (std::optional<files::zip::Failure> failure = extraction.Stage(i)) return failure;
  }
  return extraction.Commit();
}

TEST(DescompactaInUse, TargetInUseAsksAgainUntilTheOperatorGivesUp) {
  // The callback answers yes while attempt <= retries. With 2 it says yes on attempts 1 and 2 and
  // no on 3, so retries + 1 questions are asked.
  for (int retries : {0, 2}) {
    Package s;
    WriteFile(s.target, "versão anterior");
    testsupport::FaultyFileSystem files;
    files.inUse = {s.target};
    Strings asked;
    const std::optional<files::zip::Failure> failure =
        Install(files, s, [&](const std::string& text, int attempt) {
          asked.push_back(text);
          // Attempts count from 1 and rise by one with each question.
          EXPECT_EQ(attempt, static_cast<int>(asked.size()));
          return attempt <= retries;
        });
    ASSERT_TRUE(failure) << retries;
    EXPECT_EQ(failure->text, kInUse) << retries;
    // The operator has seen it and gave up; it is not shown again.
    EXPECT_TRUE(failure->alreadyShown) << retries;
    EXPECT_EQ(asked, Strings(static_cast<std::size_t>(retries + 1), kInUse)) << retries;
    EXPECT_EQ(ReadFile(s.target), "versão anterior") << retries;
    // Besides the folder and the former file, nothing is left under the destination.
    EXPECT_EQ(Tree(s.dest), (Strings{"pasta", "pasta/Relatório.bin"})) << retries;
  }
}

TEST(DescompactaInUse, FileIsWrittenOnceTheOperatorClosedIt) {
  Package s;
  WriteFile(s.target, "versão anterior");
  testsupport::FaultyFileSystem files;
  files.inUse = {s.target};
  Strings asked;
  const std::optional<files::zip::Failure> failure =
      Install(files, s, [&](const std::string& text, int attempt) {
        asked.push_back(text);
        // The file is released during the second question, so the yes given then lets the next try
        // replace it; exactly two questions are asked.
        if (attempt == 2) files.inUse.clear();
        return true;
      });
  EXPECT_FALSE(failure);
  EXPECT_EQ(asked, (Strings{kInUse, kInUse}));
  EXPECT_EQ(ReadFile(s.target), "versão nova");
  EXPECT_EQ(Tree(s.dest), (Strings{"pasta", "pasta/Relatório.bin"}));
}

// Once a read-only folder brought the in-use box, which cannot be answered: nothing holds the
// file. A permission error is reported as one, without asking.
TEST(DescompactaInUse, ReadOnlyFolderOrFileIsAPermissionErrorWithoutAsking) {
  const struct {
    const char* what;
    std::function<void(const Package&, testsupport::FaultyFileSystem&)> block;
    // The mode case fails when the staged file is created in the folder ("Cannot write").
    // FaultyFileSystem's readOnly fails at the replace ("Cannot replace").
    std::string failure;
  } cases[] = {
      {"a read-only folder (mode)",
       [](const Package& s, testsupport::FaultyFileSystem&) {
         ::chmod((s.dest + "pasta").c_str(), 0555);
       },
       "Cannot write pasta/Relatório.bin: Permission denied"},
      {"a read-only folder",
       [](const Package& s, testsupport::FaultyFileSystem& files) {
         files.readOnly = {s.dest + "pasta"};
       },
       "Cannot replace pasta/Relatório.bin: Permission denied"},
      {"a read-only file",
       [](const Package& s, testsupport::FaultyFileSystem& files) { files.readOnly = {s.target}; },
       "Cannot replace pasta/Relatório.bin: Permission denied"},
  };
  for (const auto& c : cases) {
    Package s;
    WriteFile(s.target, "versão anterior");
    testsupport::FaultyFileSystem files;
    c.block(s, files);
    // Root writes into folders whatever their mode says.
    if (files.readOnly.empty() && ::geteuid() == 0) continue;
    Strings asked;
    const std::optional<files::zip::Failure> failure =
        Install(files, s, [&](const std::string& text, int) {
          asked.push_back(text);
          return true;
        });
    ::chmod((s.dest + "pasta").c_str(), 0755);
    ASSERT_TRUE(failure) << c.what;
    EXPECT_EQ(failure->text, c.failure) << c.what;
    EXPECT_FALSE(failure->alreadyShown) << c.what;
    // A permission error never reaches the retry callback.
    EXPECT_TRUE(asked.empty()) << c.what;
    EXPECT_EQ(ReadFile(s.target), "versão anterior") << c.what;
    EXPECT_EQ(Tree(s.dest), (Strings{"pasta", "pasta/Relatório.bin"})) << c.what;
  }
}

// Sets a file size limit for this process and restores the former one.
class FileSizeLimit {
 public:
  // Only the soft limit is lowered; the hard limit keeps its value, so the destructor can raise
  // the soft limit back.
  explicit FileSizeLimit(rlim_t bytes) {
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &former_), 0);
    // Past the limit a write then fails with EFBIG instead of ending the process.
    formerHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = former_;
    limit.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  // Restores the limit first, then the signal disposition saved in the constructor.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &former_);
    std::signal(SIGXFSZ, formerHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  // Limits read in the constructor, written back on destruction.
  struct rlimit former_ {};
  // Disposition of SIGXFSZ before SIG_IGN was set.
  void (*formerHandler_)(int) = SIG_DFL;
};

TEST(DescompactaBomb, InflatingStopsAtTheDeclaredSize) {
  testsupport::TempDir dir;
  const std::string package = dir.Path() + "bomba.zip";
  testsupport::ZipBuilder zip;
  // 64 MiB of zeros declared as 4096 bytes, so only the declared size must be written.
  zip.Add({.name = "bomba.bin", .data = std::string(64 << 20, '\0'), .fullSize = 4096});
  WriteFile(package, zip.Build());
  platform::FileSystem& files = platform::FileSystem::Default();
  auto opened = files::zip::Reader::Open(files, package);
  auto* found = std::get_if<files::zip::Reader>(&opened);
  ASSERT_TRUE(found);
  files::zip::Reader& reader = *found;
  ASSERT_EQ(reader.Count(), 1u);
  files::zip::Extraction extraction(files, reader, dir.Path(),
                                    [](const std::string&, int) { return false; });
  // Writing past the declared size would hit the limit and fail as a write error, not as a
  // CRC failure; stopping there gives the CRC failure.
  FileSizeLimit limit(1 << 20);
  const std::optional<files::zip::Failure> failure = extraction.Stage(0);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->text, "CRC: bomba.bin");
  // The staged file is removed on failure; only the package remains in the folder extracted into.
  EXPECT_EQ(Tree(dir.Path()), (Strings{"bomba.zip"}));
}

}  // namespace
