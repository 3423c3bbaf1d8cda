#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "RecordingUi.h"
#include "TempDir.h"
#include "ZipBuilder.h"
#include "files/ZipRead.h"

namespace {

using Strings = std::vector<std::string>;
using testsupport::ReadFile;
using testsupport::WriteFile;

const std::string kInUse =
    "File PASTA/RELATóRIO.BIN is still in use.\r\rPlease Close it for update.";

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

TEST(UnZipFileInUse, TargetThatCannotBeReplacedAsksAgainUntilTheOperatorGivesUp) {
  const struct {
    const char* what;
    std::function<void(const Package&)> block;
    bool asRootToo;
  } blockers[] = {
      {"a folder where the file goes",
       [](const Package& s) {
         std::filesystem::create_directory(s.target);
         WriteFile(s.target + "/dentro.txt", "x");
       },
       true},
      {"a read-only folder",
       [](const Package& s) {
         WriteFile(s.target, "versão anterior");
         ::chmod((s.dest + "pasta").c_str(), 0555);
       },
       false},
  };
  for (const auto& b : blockers) {
    if (!b.asRootToo && ::geteuid() == 0) continue;  // root writes into read-only folders
    for (int retries : {0, 2}) {
      Package s;
      b.block(s);
      const Strings before = Tree(s.dest);
      testsupport::RecordingUi ui;
      ui.retries = retries;
      files::TZipRead zip(s.package, ui);
      EXPECT_FALSE(zip.UnZipFile(0, s.dest)) << b.what;
      ASSERT_EQ(ui.boxes.size(), static_cast<std::size_t>(retries + 1)) << b.what;
      for (const auto& box : ui.boxes) {
        EXPECT_EQ(box.kind, testsupport::RecordingUi::Box::Kind::Retry) << b.what;
        EXPECT_EQ(box.text, kInUse) << b.what;
      }
      EXPECT_EQ(Tree(s.dest), before) << b.what;
    }
  }
}

// Lets the operator clear the way while the in-use box is up.
class ClearingUi final : public session::UiPort {
 public:
  explicit ClearingUi(std::function<void()> clear) : clear_(std::move(clear)) {}
  void AppendLine(const std::string&) override {}
  void ClearLines() override {}
  void ShowPercent(int) override {}
  void Warning(const std::string& text) override { texts.push_back(text); }
  bool Confirm(const std::string& text) override {
    texts.push_back(text);
    return false;
  }
  void Error(const std::string& text) override { texts.push_back(text); }
  bool RetryAfterError(const std::string& text, int attempt) override {
    texts.push_back(text);
    if (attempt == 2) clear_();
    return attempt <= 2;
  }
  void SetRunControlsEnabled(bool) override {}
  void ProcessEvents() override {}
  void Terminate() override {}

  Strings texts;

 private:
  std::function<void()> clear_;
};

TEST(UnZipFileInUse, FileIsWrittenOnceTheOperatorClearedTheWay) {
  Package s;
  std::filesystem::create_directory(s.target);
  WriteFile(s.target + "/dentro.txt", "x");
  ClearingUi ui([&] { std::filesystem::remove_all(s.target); });
  files::TZipRead zip(s.package, ui);
  EXPECT_TRUE(zip.UnZipFile(0, s.dest));
  EXPECT_EQ(ui.texts, (Strings{kInUse, kInUse}));
  EXPECT_EQ(ReadFile(s.target), "versão nova");
  EXPECT_EQ(Tree(s.dest), (Strings{"pasta", "pasta/Relatório.bin"}));
}

// Sets a file size limit for this process and restores the former one.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &former_), 0);
    // Past the limit a write then fails with EFBIG instead of ending the process.
    formerHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = former_;
    limit.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &former_);
    std::signal(SIGXFSZ, formerHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit former_ {};
  void (*formerHandler_)(int) = SIG_DFL;
};

TEST(UnZipFileBomb, InflatingStopsAtTheDeclaredSize) {
  testsupport::TempDir dir;
  const std::string package = dir.Path() + "bomba.zip";
  testsupport::ZipBuilder zip;
  zip.Add({.name = "bomba.bin", .data = std::string(64 << 20, '\0'), .fullSize = 4096});
  WriteFile(package, zip.Build());
  testsupport::RecordingUi ui;
  files::TZipRead reader(package, ui);
  ASSERT_EQ(reader.Count(), 1);
  // Writing past the declared size would hit the limit and fail as a write error, without
  // the CRC box; stopping there gives the box.
  FileSizeLimit limit(1 << 20);
  EXPECT_FALSE(reader.UnZipFile(0, dir.Path()));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "CRC: bomba.bin");
  EXPECT_EQ(Tree(dir.Path()), (Strings{"bomba.zip"}));
}

}  // namespace
