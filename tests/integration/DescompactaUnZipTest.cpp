#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <memory>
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
using testsupport::ZipBuilder;
using testsupport::ZipEntryFields;

// 14:30:08 on 17 May 2024 in the machine's zone, the time every entry carries by default.
std::time_t EntryTime() {
  std::tm fields{};
  fields.tm_year = 2024 - 1900;
  fields.tm_mon = 4;
  fields.tm_mday = 17;
  fields.tm_hour = 14;
  fields.tm_min = 30;
  fields.tm_sec = 8;
  fields.tm_isdst = -1;
  return std::mktime(&fields);
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Bytes that deflate to little but not to nothing, longer than one read or write chunk.
std::string Sample(std::size_t size) {
  std::string data(size, '\0');
  unsigned state = 12345;
  for (char& c : data) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>('a' + (state >> 16) % 7);
  }
  return data;
}

class UnZipFileTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(dest); }

  files::TZipRead& Open(ZipBuilder& zip) {
    WriteFile(package, zip.Build());
    reader = std::make_unique<files::TZipRead>(package, ui);
    return *reader;
  }

  files::TZipRead& Open(const ZipEntryFields& entry) {
    ZipBuilder zip;
    zip.Add(entry);
    return Open(zip);
  }

  // Every path below the test's folder but the package, so a stray write shows.
  Strings Tree() const {
    Strings paths;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path())) {
      if (e.path() != package) paths.push_back(e.path().string().substr(dir.Path().size()));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  testsupport::TempDir dir;
  testsupport::RecordingUi ui;
  const std::string package = dir.Path() + "pacote.zip";
  const std::string dest = dir.Path() + "destino/";
  std::unique_ptr<files::TZipRead> reader;
};

TEST_F(UnZipFileTest, WritesStoredAndDeflatedEntriesWithTheirTime) {
  const struct {
    const char* what;
    std::string data;
    std::uint16_t method;
  } cases[] = {
      {"stored", "conteúdo armazenado", 0},
      {"deflated", "conteúdo comprimido, comprimido, comprimido", 8},
      {"empty stored", "", 0},
      {"empty deflated", "", 8},
      {"stored, several chunks", Sample(600 * 1024), 0},
      {"deflated, several chunks", Sample(3 * 1024 * 1024 + 17), 8},
  };
  for (const auto& c : cases) {
    files::TZipRead& zip =
        Open({.name = "pasta/sub/arquivo.bin", .data = c.data, .method = c.method});
    ASSERT_EQ(zip.Count(), 1) << c.what;
    EXPECT_TRUE(zip.UnZipFile(0, dest)) << c.what;
    const std::string target = dest + "pasta/sub/arquivo.bin";
    // Before reading it, which may move its access time.
    const struct stat st = StatOf(target);
    EXPECT_EQ(st.st_mtim.tv_sec, EntryTime()) << c.what;
    EXPECT_EQ(st.st_atim.tv_sec, EntryTime()) << c.what;
    EXPECT_EQ(st.st_mode & 0777, 0644u) << c.what;
    EXPECT_EQ(ReadFile(target), c.data) << c.what;
    std::filesystem::remove(target);
  }
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(Tree(), (Strings{"destino", "destino/pasta", "destino/pasta/sub"}));
}

TEST_F(UnZipFileTest, FolderEntriesAndWindowsSeparatorsMakeSubfolders) {
  ZipBuilder zip;
  zip.Add({.name = "pasta/", .method = 0})
      .Add({.name = "pasta/a.txt", .data = "a"})
      .Add({.name = "win\\sub\\b.txt", .data = "b"});
  files::TZipRead& reader = Open(zip);
  ASSERT_EQ(reader.Count(), 2);
  EXPECT_TRUE(reader.UnZipFile(0, dest.substr(0, dest.size() - 1)));
  EXPECT_TRUE(reader.UnZipFile(1, dest));
  EXPECT_EQ(ReadFile(dest + "pasta/a.txt"), "a");
  EXPECT_EQ(ReadFile(dest + "win/sub/b.txt"), "b");
}

TEST_F(UnZipFileTest, LongNameIsWrittenUnderItsFirst118Bytes) {
  const std::string name = std::string(60, 'p') + "/" + std::string(69, 'a');
  files::TZipRead& zip = Open({.name = name, .data = "longo"});
  EXPECT_TRUE(zip.UnZipFile(0, dest));
  EXPECT_EQ(ReadFile(dest + name.substr(0, 118)), "longo");
}

TEST_F(UnZipFileTest, ExistingTargetIsKeptOnlyWithTheEntrysSizeAndTime) {
  const std::time_t entry = EntryTime();
  const struct {
    const char* what;
    std::string former;
    std::time_t formerTime;
    bool replaced;
  } cases[] = {
      {"same size and time", "XXXXXX", entry, false},
      {"same size, time within the 2-second step", "XXXXXX", entry + 1, false},
      {"same size, other time", "XXXXXX", entry + 2, true},
      {"other size, same time", "XXXXX", entry, true},
  };
  for (const auto& c : cases) {
    const std::string target = dest + "a.txt";
    WriteFile(target, c.former);
    ::chmod(target.c_str(), 0755);
    const struct timespec times[2] = {{c.formerTime, 0}, {c.formerTime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
    files::TZipRead& zip = Open({.name = "a.txt", .data = "novo!!"});
    EXPECT_TRUE(zip.UnZipFile(0, dest)) << c.what;
    EXPECT_EQ(ReadFile(target), c.replaced ? "novo!!" : c.former) << c.what;
    const struct stat st = StatOf(target);
    EXPECT_EQ(st.st_mtim.tv_sec, c.replaced ? entry : c.formerTime) << c.what;
    // A replaced file keeps its permissions: an installed program stays executable.
    EXPECT_EQ(st.st_mode & 0777, 0755u) << c.what;
  }
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(Tree(), (Strings{"destino", "destino/a.txt"}));
}

TEST_F(UnZipFileTest, BadDataKeepTheFormerFile) {
  const std::string data = Sample(100000);
  const std::string deflated = testsupport::Deflate(data);
  const struct {
    const char* what;
    ZipEntryFields entry;
  } cases[] = {
      {"stored, wrong CRC", {.name = "a.bin", .data = data, .method = 0, .crc = 1}},
      {"deflated, wrong CRC", {.name = "a.bin", .data = data, .crc = 1}},
      {"deflate stream cut short",
       {.name = "a.bin", .data = data, .payload = deflated.substr(0, deflated.size() / 2)}},
      {"deflate stream damaged",
       {.name = "a.bin", .data = data, .payload = std::string(500, '\xff')}},
      {"declares less than it inflates to", {.name = "a.bin", .data = data, .fullSize = 1000}},
      {"declares more than it inflates to", {.name = "a.bin", .data = data, .fullSize = 100001}},
      {"declares 4 GiB", {.name = "a.bin", .data = data, .fullSize = 0xffffffff}},
  };
  const std::string target = dest + "a.bin";
  for (const auto& c : cases) {
    ui.boxes.clear();
    WriteFile(target, "versão anterior");
    files::TZipRead& zip = Open(c.entry);
    ASSERT_EQ(zip.Count(), 1) << c.what;
    EXPECT_FALSE(zip.UnZipFile(0, dest)) << c.what;
    EXPECT_EQ(ui.BoxTexts(), (Strings{"CRC: a.bin"})) << c.what;
    EXPECT_EQ(ReadFile(target), "versão anterior") << c.what;
    EXPECT_EQ(Tree(), (Strings{"destino", "destino/a.bin"})) << c.what;
  }
}

TEST_F(UnZipFileTest, NamesLeadingOutsideTheDestinationAreRefused) {
  const std::string outside = dir.Path() + "fora.txt";
  for (const std::string& name : {std::string("../fora.txt"), std::string("pasta/../../fora.txt"),
                                  std::string("..\\fora.txt"), outside, std::string("\\fora.txt"),
                                  std::string("C:fora.txt"), std::string("C:\\fora.txt")}) {
    ui.boxes.clear();
    files::TZipRead& zip = Open({.name = name, .data = "invasor"});
    ASSERT_EQ(zip.Count(), 1) << name;
    EXPECT_FALSE(zip.UnZipFile(0, dest)) << name;
    EXPECT_EQ(ui.BoxTexts(), (Strings{"File " + zip.Entry(0).Name +
                                      " would be written outside the destination folder."}))
        << name;
    EXPECT_EQ(Tree(), (Strings{"destino"})) << name;
  }
}

TEST_F(UnZipFileTest, ArgumentsOutsideTheRulesGiveFalse) {
  files::TZipRead& zip = Open({.name = "a.txt", .data = "a"});
  EXPECT_FALSE(zip.UnZipFile(-1, dest));
  EXPECT_FALSE(zip.UnZipFile(1, dest));
  EXPECT_FALSE(zip.UnZipFile(0, ""));
  EXPECT_FALSE(zip.UnZipFile(0, dir.Path() + "nao-existe/"));
  WriteFile(dir.Path() + "arquivo", "");
  EXPECT_FALSE(zip.UnZipFile(0, dir.Path() + "arquivo"));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(Tree(), (Strings{"arquivo", "destino"}));
}

TEST_F(UnZipFileTest, FolderThatCannotBeMadeFailsTheEntryWithoutMessage) {
  WriteFile(dest + "pasta", "um arquivo onde a pasta deveria estar");
  files::TZipRead& zip = Open({.name = "pasta/a.txt", .data = "a"});
  EXPECT_FALSE(zip.UnZipFile(0, dest));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(Tree(), (Strings{"destino", "destino/pasta"}));
}

TEST_F(UnZipFileTest, DateOutsideTheCalendarWritesTheFileButGivesFalse) {
  files::TZipRead& zip =
      Open({.name = "a.txt", .data = "a", .dosDate = testsupport::DosDate(2024, 0, 1)});
  EXPECT_FALSE(zip.UnZipFile(0, dest));
  EXPECT_EQ(ReadFile(dest + "a.txt"), "a");
}

}  // namespace
