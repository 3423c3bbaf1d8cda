/*
 * Drives files::DescompactaArquivo against a FaultyFileSystem that injects disk-full, flush,
 * rename, permission and read failures. Each failed install must leave the former files byte for
 * byte and keep the package. It must also show one box whose text appears among the recorded
 * lines. The fixture rebuilds the former installation before every case, so a case that stopped
 * halfway cannot leak into the next. Further tests cover per-file flushing, a direct
 * Reader/Extraction run whose reads fail after the directory was read, and a ZIP64 package over 4
 * GiB.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "FaultyFileSystem.h"
#include "RecordingUi.h"
#include "TempDir.h"
#include "ZipBuilder.h"
#include "files/Descompacta.h"
#include "files/zip/Extraction.h"
#include "files/zip/Reader.h"
#include "session/RunContext.h"

namespace {

using Strings = std::vector<std::string>;
using testsupport::FaultyFileSystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Every file below root with its content, temporary files included.
std::map<std::string, std::string> Files(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    // Keys are paths with the root prefix cut off; root ends with '/', so they read like
    // "pasta/b.bin" and match the fixture's former map. Temporary files are regular files too, so
    // a staged file left behind makes the comparison fail.
    if (e.is_regular_file()) files[e.path().string().substr(root.size())] = ReadFile(e.path());
  }
  return files;
}

// An installation with former files, and a package that replaces them and adds one.
class DescompactaFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    // 300 KiB of letters in a repeating pattern, so a 100000-byte space limit runs out inside this
    // entry. For example, i = 0 gives 'a' and i = 1 gives 'a' + 7919 % 23 = 'a' + 7 = 'h'.
    std::string large(300 * 1024, '\0');
    for (std::size_t i = 0; i < large.size(); ++i)
      large[i] = static_cast<char>('a' + (i * 7919) % 23);
    testsupport::ZipBuilder zip;
    // Two entries replace former files and pasta/novo.txt is new, so a failed install must not
    // leave it behind.
    zip.Add({.name = "a.txt", .data = "novo a"})
        .Add({.name = "pasta/b.bin", .data = large})
        .Add({.name = "pasta/novo.txt", .data = "novo"});
    // The package is written once per fixture and Reset does not rewrite it, so a test that lets
    // an install succeed must write it again.
    WriteFile(package, zip.Build());
  }

  // The former installation, and nothing else.
  void Reset() {
    // Removing the whole destination also clears staged or temporary files from an earlier case.
    std::filesystem::remove_all(destino);
    std::filesystem::create_directories(destino + "pasta");
    for (const auto& [name, content] : former)
      WriteFile(destino + name, content);
  }

  testsupport::TempDir dir;
  const std::string package = dir.Path() + "Pacote.zip";
  const std::string destino = dir.Path() + "destino/";
  // Only these two files exist before an install; every failure case compares the destination
  // against exactly this map.
  const std::map<std::string, std::string> former = {{"a.txt", "a anterior"},
                                                     {"pasta/b.bin", "b anterior"}};
};

TEST_F(DescompactaFaults, KeepTheFormerFilesAndThePackageAndAreReported) {
  // Each case names the injected failure, sets it on a fresh FaultyFileSystem and gives the exact
  // box text expected. With spaceLeft 3, "novo a" (6 bytes) does not fit and a.txt fails. With
  // 100000, a.txt fits and the 300 KiB pasta/b.bin fails.
  const struct {
    const char* what;
    std::function<void(FaultyFileSystem&)> fault;
    std::string failure;
  } cases[] = {
      {"disk full at once", [](FaultyFileSystem& f) { f.spaceLeft = 0; },
       "Cannot write a.txt: No space left on device"},
      {"disk full within the first file", [](FaultyFileSystem& f) { f.spaceLeft = 3; },
       "Cannot write a.txt: No space left on device"},
      {"disk full within a large file", [](FaultyFileSystem& f) { f.spaceLeft = 100000; },
       "Cannot write pasta/b.bin: No space left on device"},
      {"flush failing", [](FaultyFileSystem& f) { f.failSync = true; },
       "Cannot write " + destino + ": Input/output error"},
      {"a file's flush failing where files are flushed one by one",
       [](FaultyFileSystem& f) {
         // With whole-system flushing off, the failing sync falls on the first staged file, so the
         // text names a.txt instead of the destination folder as in the case above.
         f.syncsWholeFileSystem = false;
         f.failSync = true;
       },
       "Cannot write a.txt: Input/output error"},
      {"rename failing", [](FaultyFileSystem& f) { f.failRename = true; },
       "Cannot replace a.txt: Input/output error"},
      {"a read-only file", [&](FaultyFileSystem& f) { f.readOnly = {destino + "pasta/b.bin"}; },
       "Cannot replace pasta/b.bin: Permission denied"},
      {"a read-only folder", [&](FaultyFileSystem& f) { f.readOnly = {destino + "pasta"}; },
       "Cannot replace pasta/b.bin: Permission denied"},
      {"reads failing", [](FaultyFileSystem& f) { f.failReads = true; },
       "Cannot read Pacote.zip: Input/output error"},
  };
  for (const auto& c : cases) {
    // Every case starts from the former installation with its own file system, UI and session, so
    // no injected failure or recorded line carries over.
    Reset();
    FaultyFileSystem faulty;
    c.fault(faulty);
    testsupport::RecordingUi ui;
    session::Session session{faulty};
    session::RunContext context{session, ui, dir.Path()};
    EXPECT_FALSE(files::DescompactaArquivo(context, package, destino)) << c.what;
    EXPECT_EQ(ui.BoxTexts(), Strings{c.failure}) << c.what;
    EXPECT_NE(std::find(ui.lines.begin(), ui.lines.end(), c.failure), ui.lines.end()) << c.what;
    // Besides the failure text, this fixed heading line must be among the recorded lines whatever
    // the failure.
    EXPECT_NE(
        std::find(ui.lines.begin(), ui.lines.end(), "ARQUIVO ABERTO. NÃO FOI POSSÍVEL ATUALIZAR:"),
        ui.lines.end())
        << c.what;
    // No replaced file changed, no new file added and no staged file left.
    EXPECT_EQ(Files(destino), former) << c.what;
    EXPECT_TRUE(std::filesystem::exists(package)) << c.what;
  }
}

// Where the file system cannot be flushed as a whole, every unpacked file reaches the disk
// before any of them replaces a former one.
TEST_F(DescompactaFaults, FilesAreFlushedOneByOneWhereTheFileSystemIsNotFlushedWhole) {
  // An installed package is removed: each pass gets it again.
  const std::string bytes = ReadFile(package);
  // true stands for a file system flushed as a whole, false for one flushed file by file.
  for (const bool whole : {true, false}) {
    Reset();
    // A successful install removes the package, so each pass writes the saved bytes back.
    WriteFile(package, bytes);
    FaultyFileSystem faulty;
    faulty.syncsWholeFileSystem = whole;
    testsupport::RecordingUi ui;
    session::Session session{faulty};
    session::RunContext context{session, ui, dir.Path()};
    EXPECT_TRUE(files::DescompactaArquivo(context, package, destino)) << whole;
    // No per-file syncs when the whole file system is flushed; otherwise one sync for each of the
    // three entries.
    EXPECT_EQ(faulty.fileSyncs, whole ? 0 : 3) << whole;
    EXPECT_EQ(ReadFile(destino + "pasta/novo.txt"), "novo") << whole;
  }
}

TEST_F(DescompactaFaults, ReadOnlyFolderRefusesANewFile) {
  // With b.bin gone it becomes a new file in a read-only folder, so the failure comes when writing
  // it ("Cannot write") rather than when replacing.
  std::filesystem::remove(destino + "pasta/b.bin");
  FaultyFileSystem faulty;
  faulty.readOnly = {destino + "pasta"};
  testsupport::RecordingUi ui;
  session::Session session{faulty};
  session::RunContext context{session, ui, dir.Path()};
  EXPECT_FALSE(files::DescompactaArquivo(context, package, destino));
  EXPECT_EQ(ui.BoxTexts(), Strings{"Cannot write pasta/b.bin: Permission denied"});
  // a.txt sits outside the read-only folder, yet it keeps its former content: the install is
  // refused as a whole.
  EXPECT_EQ(Files(destino), (std::map<std::string, std::string>{{"a.txt", "a anterior"}}));
  EXPECT_TRUE(std::filesystem::exists(package));
}

TEST_F(DescompactaFaults, ReadFailingAfterTheDirectoryFailsTheEntry) {
  FaultyFileSystem faulty;
  // Open yields either a Reader or a Failure; this run expects the Reader.
  auto opened = files::zip::Reader::Open(faulty, package);
  auto* found = std::get_if<files::zip::Reader>(&opened);
  ASSERT_TRUE(found);
  files::zip::Reader& reader = *found;
  ASSERT_EQ(reader.Count(), 3u);
  // The retry question always answers no, so an in-use target would not be tried again.
  files::zip::Extraction extraction(faulty, reader, destino,
                                    [](const std::string&, int) { return false; });
  // Reads start failing only after Open, so the central directory was read and the failure falls
  // on the first entry's data.
  faulty.failReads = true;
  const std::optional<files::zip::Failure> failure = extraction.Stage(0);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->text, "Cannot read Pacote.zip: Input/output error");
  // A failed Stage leaves nothing new under the destination.
  EXPECT_EQ(Files(destino), former);
}

// A package of more than 4 GiB: ZIP64 offsets and sizes. The large entry is a hole in a sparse
// file, in a folder entry that the reader passes over, so the test writes little.
TEST(DescompactaZip64, PackageOver4GiBInstalls) {
  testsupport::TempDir dir;
  const std::string package = dir.Path() + "Pacote.zip";
  testsupport::ZipBuilder zip;
  zip.Zip64()
      .Add({.name = "oco/", .data = "", .method = 0, .hole = (std::uint64_t{1} << 32) + 16})
      .Add({.name = "depois.txt", .data = "além de 4 GiB"})
      .Add({.name = "pasta/fim.bin", .data = std::string(1000, 'f'), .method = 0});
  zip.WriteSparse(package);
  // Guards that the sparse write really produced a file larger than 4 GiB.
  ASSERT_GT(std::filesystem::file_size(package), std::uint64_t{1} << 32);
  testsupport::RecordingUi ui;
  session::Session session;
  session::RunContext context{session, ui, dir.Path()};
  const std::string destino = dir.Path() + "destino/";
  EXPECT_TRUE(files::DescompactaArquivo(context, package, destino));
  EXPECT_TRUE(ui.boxes.empty());
  // Only regular files are compared, so the folder entry does not appear here.
  EXPECT_EQ(Files(destino),
            (std::map<std::string, std::string>{{"depois.txt", "além de 4 GiB"},
                                                {"pasta/fim.bin", std::string(1000, 'f')}}));
}

}  // namespace
