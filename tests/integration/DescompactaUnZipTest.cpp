/*
 * Tests for zip extraction into a destination folder. Each test builds an archive in memory,
 * writes it to the package path and opens a Reader over it. Extract then stages every entry in
 * index order and commits only if each stage succeeded, returning the failure text or an empty
 * string. The tests check the files written and their times and modes, when an existing file is
 * kept or replaced, that a failing entry leaves former files untouched, and which names are
 * refused. Tree lists every path left under the test folder, so any stray write shows up in a
 * comparison.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "TempDir.h"
#include "ZipBuilder.h"
#include "files/zip/Extraction.h"
#include "files/zip/Reader.h"
#include "platform/FileSystem.h"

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
  // A negative tm_isdst lets mktime decide whether daylight saving applies, so the expected value
  // matches the local zone in any season.
  fields.tm_isdst = -1;
  return std::mktime(&fields);
}

// lstat does not follow a link. A failed call is recorded as a test failure and the zeroed struct
// is returned, so the caller's comparisons fail too.
struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Bytes that deflate to little but not to nothing, longer than one read or write chunk.
std::string Sample(std::size_t size) {
  std::string data(size, '\0');
  // A fixed seed makes every call with the same size return the same bytes, so a case can be
  // repeated exactly.
  unsigned state = 12345;
  for (char& c : data) {
    state = state * 1103515245u + 12345u;
    // The high bits of the state, taken modulo 7, pick one of seven letters from 'a' to 'g'. That
    // limited alphabet compresses well without being a single repeated byte.
    c = static_cast<char>('a' + (state >> 16) % 7);
  }
  return data;
}

class DescompactaExtraction : public ::testing::Test {
 protected:
  // dest ends in a separator, so the tests can append entry names to it directly.
  void SetUp() override { std::filesystem::create_directory(dest); }

  files::zip::Reader& Open(ZipBuilder& zip) {
    WriteFile(package, zip.Build());
    // The earlier Reader is dropped before the new package is opened, so each case reads only the
    // archive it just wrote.
    reader.reset();
    auto opened = files::zip::Reader::Open(files, package);
    if (auto* failure = std::get_if<files::zip::Failure>(&opened)) ADD_FAILURE() << failure->text;
    // If opening failed, the failure is recorded first. std::get then throws bad_variant_access,
    // which ends the test instead of going on with no reader.
    reader.emplace(std::get<files::zip::Reader>(std::move(opened)));
    return *reader;
  }

  files::zip::Reader& Open(const ZipEntryFields& entry) {
    ZipBuilder zip;
    zip.Add(entry);
    return Open(zip);
  }

  // Installs every entry of the open archive below folder; the failure text, empty when
  // none.
  std::string Extract(const std::string& folder) {
    // The callback records each question it is asked and answers false. Tests that expect asked to
    // stay empty show that extraction asked nothing.
    files::zip::Extraction extraction(files, *reader, folder, [&](const std::string& text, int) {
      asked.push_back(text);
      return false;
    });
    // The first failing stage returns before Commit runs. The bad-data and blocked-target tests
    // rely on this to show that entries staged earlier are not installed.
    for (std::size_t i = 0; i < reader->Count(); ++i) {
      if (const std::optional<files::zip::Failure> failure = extraction.Stage(i)) {
        return failure->text;
      }
    }
    // Commit can still fail after every stage succeeded, so its result is the one returned.
    const std::optional<files::zip::Failure> failure = extraction.Commit();
    return failure ? failure->text : "";
  }

  // Every path below the test's folder but the package, so a stray write shows.
  Strings Tree() const {
    Strings paths;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path())) {
      // Removing the prefix dir.Path() leaves relative names such as "destino/pasta", because that
      // path ends in a separator.
      if (e.path() != package) paths.push_back(e.path().string().substr(dir.Path().size()));
    }
    // The directory walk returns entries in no fixed order, so the list is sorted before it is
    // compared.
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  testsupport::TempDir dir;
  platform::FileSystem& files = platform::FileSystem::Default();
  const std::string package = dir.Path() + "pacote.zip";
  const std::string dest = dir.Path() + "destino/";
  // Empty until Open is called. Extract dereferences it, so it must be opened first.
  std::optional<files::zip::Reader> reader;
  // Questions build up across all the cases of one test, and the test checks the total at the end.
  Strings asked;
};

// Method 0 stores an entry and method 8 deflates it. The empty and large cases check the
// zero-length case and content that spans several chunks.
TEST_F(DescompactaExtraction, WritesStoredAndDeflatedEntriesWithTheirTime) {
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
  // Every case extracts to the same target, and the file is removed at the end of each pass.
  // Otherwise the next pass would find an existing file and might keep it.
  for (const auto& c : cases) {
    files::zip::Reader& zip =
        Open({.name = "pasta/sub/arquivo.bin", .data = c.data, .method = c.method});
    ASSERT_EQ(zip.Count(), 1u) << c.what;
    EXPECT_EQ(Extract(dest), "") << c.what;
    const std::string target = dest + "pasta/sub/arquivo.bin";
    // Before reading it, which may move its access time.
    const struct stat st = StatOf(target);
    // Both the modification time and the access time must equal the entry's time.
    EXPECT_EQ(st.st_mtim.tv_sec, EntryTime()) << c.what;
    EXPECT_EQ(st.st_atim.tv_sec, EntryTime()) << c.what;
    EXPECT_EQ(st.st_mode & 0777, 0644u) << c.what;
    EXPECT_EQ(ReadFile(target), c.data) << c.what;
    // Only the file is removed, which is why the folders created for it still appear in the final
    // tree.
    std::filesystem::remove(target);
  }
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(Tree(), (Strings{"destino", "destino/pasta", "destino/pasta/sub"}));
}

TEST_F(DescompactaExtraction, FolderEntriesAndWindowsSeparatorsMakeSubfolders) {
  ZipBuilder zip;
  zip.Add({.name = "pasta/", .method = 0})
      .Add({.name = "pasta/a.txt", .data = "a"})
      .Add({.name = "win\\sub\\b.txt", .data = "b"});
  // Three entries are added but Count is 2, so the folder-only entry "pasta/" is not counted as an
  // entry.
  ASSERT_EQ(Open(zip).Count(), 2u);
  // The destination is named with or without its trailing separator.
  EXPECT_EQ(Extract(dest.substr(0, dest.size() - 1)), "");
  EXPECT_EQ(ReadFile(dest + "pasta/a.txt"), "a");
  EXPECT_EQ(ReadFile(dest + "win/sub/b.txt"), "b");
}

TEST_F(DescompactaExtraction, LongNamesAreWrittenWhole) {
  // Names longer than 118 bytes were once cut there, landing elsewhere.
  const std::string name = std::string(117, 'L') + "/" + std::string(130, 'a');
  Open({.name = name, .data = "longo"});
  EXPECT_EQ(Extract(dest), "");
  EXPECT_EQ(ReadFile(dest + name), "longo");
  // Only the 117-byte folder and the full path may exist, so a shortened name written anywhere
  // would show in the tree.
  EXPECT_EQ(Tree(), (Strings{"destino", "destino/" + name.substr(0, 117), "destino/" + name}));
}

TEST_F(DescompactaExtraction, ExistingTargetIsKeptOnlyWithTheEntrysSizeAndTime) {
  const std::time_t entry = EntryTime();
  // "novo!!" is 6 bytes. The +1 second case is kept and the +2 case is replaced, so times one
  // second apart count as equal but two seconds do not. A 5-byte former file is always replaced.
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
    // Both the access and modification times are set to the case's time before extraction decides
    // whether to keep the file.
    const struct timespec times[2] = {{c.formerTime, 0}, {c.formerTime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
    Open({.name = "a.txt", .data = "novo!!"});
    EXPECT_EQ(Extract(dest), "") << c.what;
    EXPECT_EQ(ReadFile(target), c.replaced ? "novo!!" : c.former) << c.what;
    const struct stat st = StatOf(target);
    EXPECT_EQ(st.st_mtim.tv_sec, c.replaced ? entry : c.formerTime) << c.what;
    // A replaced file keeps its permissions: an installed program stays executable.
    EXPECT_EQ(st.st_mode & 0777, 0755u) << c.what;
  }
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(Tree(), (Strings{"destino", "destino/a.txt"}));
}

// Every case expects the same text "CRC: a.bin", whether the CRC is wrong, the stream is cut or
// damaged, or the declared size is off, including a size near 4 GiB.
TEST_F(DescompactaExtraction, BadDataKeepEveryFormerFile) {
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
      {"declares 4 GiB", {.name = "a.bin", .data = data, .fullSize = 0xfffffff0}},
  };
  for (const auto& c : cases) {
    // The former files are rewritten on every pass so that each case starts from the same
    // contents.
    WriteFile(dest + "a.bin", "versão anterior");
    WriteFile(dest + "z.txt", "z anterior");
    // A good entry before the bad one is not installed either.
    ZipBuilder zip;
    // z.txt comes first, so it is staged successfully before a.bin fails. It must still keep its
    // former contents.
    zip.Add({.name = "z.txt", .data = "z novo"}).Add(c.entry);
    ASSERT_EQ(Open(zip).Count(), 2u) << c.what;
    EXPECT_EQ(Extract(dest), "CRC: a.bin") << c.what;
    EXPECT_EQ(ReadFile(dest + "a.bin"), "versão anterior") << c.what;
    EXPECT_EQ(ReadFile(dest + "z.txt"), "z anterior") << c.what;
    // The tree must hold only the two former files, with no staged or temporary file left behind.
    EXPECT_EQ(Tree(), (Strings{"destino", "destino/a.bin", "destino/z.txt"})) << c.what;
  }
}

TEST_F(DescompactaExtraction, NamesLeadingOutsideTheDestinationAreRefused) {
  const std::string outside = dir.Path() + "fora.txt";
  // Covers parent steps, Windows separators, an absolute path, a leading backslash and
  // drive-letter prefixes.
  for (const std::string& name : {std::string("../fora.txt"), std::string("pasta/../../fora.txt"),
                                  std::string("..\\fora.txt"), outside, std::string("\\fora.txt"),
                                  std::string("C:fora.txt"), std::string("C:\\fora.txt")}) {
    files::zip::Reader& zip = Open({.name = name, .data = "invasor"});
    ASSERT_EQ(zip.Count(), 1u) << name;
    // The message quotes the name as the Reader reports it through At(0), which may differ from
    // the name that was written.
    EXPECT_EQ(Extract(dest),
              "File " + zip.At(0).name + " would be written outside the destination folder.")
        << name;
    // Each refused entry must leave the destination empty.
    EXPECT_EQ(Tree(), (Strings{"destino"})) << name;
  }
}

TEST_F(DescompactaExtraction, DestinationThatIsNoFolderFailsTheEntry) {
  Open({.name = "a.txt", .data = "a"});
  WriteFile(dir.Path() + "arquivo", "");
  // A missing folder and a path that is a regular file both give the same message, so extraction
  // does not create the destination.
  for (const std::string& folder : {dir.Path() + "nao-existe/", dir.Path() + "arquivo"}) {
    EXPECT_EQ(Extract(folder), "Cannot write a.txt: Not a directory") << folder;
  }
  // The missing folder was not created.
  EXPECT_EQ(Tree(), (Strings{"arquivo", "destino"}));
}

TEST_F(DescompactaExtraction, TargetsThatCannotBeWrittenAreReportedWithTheirReason) {
  const struct {
    const char* what;
    std::string blocker;
    std::string failure;
    Strings tree;
  } cases[] = {
      {"a file where a folder goes",
       "pasta",
       "Cannot write pasta/a.txt: File exists",
       {"destino", "destino/pasta", "destino/z.txt"}},
      {"a folder where the file goes",
       "pasta/a.txt/",
       "Cannot replace pasta/a.txt: Is a directory",
       {"destino", "destino/pasta", "destino/pasta/a.txt", "destino/z.txt"}},
  };
  for (const auto& c : cases) {
    // dest is rebuilt for each case, so one case's blocker cannot affect the next.
    std::filesystem::remove_all(dest);
    std::filesystem::create_directory(dest);
    WriteFile(dest + "z.txt", "anterior");
    // A blocker ending in '/' becomes a folder and any other blocker becomes a regular file.
    if (c.blocker.back() == '/') {
      std::filesystem::create_directories(dest + c.blocker);
    } else {
      WriteFile(dest + c.blocker, "bloqueio");
    }
    ZipBuilder zip;
    zip.Add({.name = "z.txt", .data = "novo"}).Add({.name = "pasta/a.txt", .data = "a"});
    Open(zip);
    // A file where the folder "pasta" must go gives "File exists". A folder where the file goes
    // fails later, when the file is replaced, with "Is a directory".
    EXPECT_EQ(Extract(dest), c.failure) << c.what;
    EXPECT_EQ(ReadFile(dest + "z.txt"), "anterior") << c.what;
    // z.txt keeps its former contents because the failure comes before Commit.
    EXPECT_EQ(Tree(), c.tree) << c.what;
    EXPECT_TRUE(asked.empty()) << c.what;
  }
}

TEST_F(DescompactaExtraction, DateOutsideTheCalendarInstallsTheEntryWithoutItsTime) {
  // Once the target was replaced and the entry still failed. The content is checked by its
  // CRC-32; a date the entry cannot hold only leaves the file's time as it was written.
  Open({.name = "a.txt", .data = "a", .dosDate = testsupport::DosDate(2024, 15, 1)});
  // The clock is read before extraction, so a file that keeps the time it was written at has an
  // mtime at or after this. The check allows one second of slack.
  const std::time_t before = std::time(nullptr);
  EXPECT_EQ(Extract(dest), "");
  EXPECT_EQ(ReadFile(dest + "a.txt"), "a");
  EXPECT_GE(StatOf(dest + "a.txt").st_mtim.tv_sec, before - 1);
}

}  // namespace
