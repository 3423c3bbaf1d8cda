/*
 * Tests files::DescompactaArquivo on packages from outside tools and on hand-patched ones.
 * Info-ZIP zip output, written to a file, to a pipe and with forced ZIP64, must install every file
 * with its content and modification time. ReaderCases builds packages with ZipBuilder and patches
 * bytes at offsets taken from ZipLayout; each must install its listed files or be refused whole
 * with the listed text. With python3 present, every accepted case is also extracted by Python's
 * zipfile and the trees must match.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "RecordingUi.h"
#include "TempDir.h"
#include "ZipBuilder.h"
#include "files/Descompacta.h"
#include "session/RunContext.h"

namespace {

using Strings = std::vector<std::string>;
using testsupport::PutLe16;
using testsupport::PutLe32;
using testsupport::ReadFile;
using testsupport::WriteFile;
using testsupport::ZipEntryFields;
using testsupport::ZipLayout;

// Every file below root with its content.
std::map<std::string, std::string> Files(const std::string& root) {
  std::map<std::string, std::string> files;
  // A refused package may leave no destination folder; that compares equal to an empty map.
  if (!std::filesystem::exists(root)) return files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files[e.path().string().substr(root.size())] = ReadFile(e.path());
  }
  return files;
}

// Packages made by other tools: Info-ZIP's zip writes extra fields in its local headers,
// folder entries and deflated and stored entries, as the vendor's packager may.
TEST(Descompacta, UnpacksWhatTheZipToolMade) {
  if (std::system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no zip tool";
  testsupport::TempDir dir;
  const std::string source = dir.Path() + "origem/";
  std::filesystem::create_directories(source + "Schemas/NFe");
  std::string large;
  // Each line is 19 bytes plus the digits of i, so the file comes to roughly 0.9 MB.
  for (int i = 0; i < 40000; ++i)
    large += "<linha numero=\"" + std::to_string(i) + "\"/>\n";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"Quorvel", "programa"},
      {"vazio.txt", ""},
      {"Schemas/NFe/nfe_v4.00.xsd", large},
      {"Schemas/NFe/leia-me.txt", "x"},
  };
  // An even second: a DOS time holds no odd ones.
  const std::time_t when = 1700000000;
  for (const auto& [name, content] : files) {
    WriteFile(source + name, content);
    // Access and modification times both get the same value.
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (source + name).c_str(), times, 0), 0);
  }
  const std::string package = dir.Path() + "pacote.zip";
  // Written to a pipe, the tool cannot go back to the local headers: their sizes follow the
  // data in descriptors. Forced ZIP64 gives every entry its ZIP64 extra fields.
  const struct {
    const char* what;
    std::string command;
  } tools[] = {
      {"to a file", "zip -q -r '" + package + "' ."},
      {"to a pipe", "zip -q -r - . | cat > '" + package + "'"},
      {"forced ZIP64", "zip -q -r -fz '" + package + "' ."},
  };
  for (const auto& tool : tools) {
    // The tool runs inside the source folder with ".", so stored names are relative. Each pass
    // rebuilds the package the previous pass's install removed.
    ASSERT_EQ(std::system(("cd '" + source + "' && " + tool.command).c_str()), 0) << tool.what;
    testsupport::RecordingUi ui;
    session::Session session;
    session::RunContext context{session, ui, dir.Path()};
    const std::string destino = dir.Path() + "destino/";
    // Each tool's package installs into an empty destination.
    std::filesystem::remove_all(destino);
    EXPECT_TRUE(files::DescompactaArquivo(context, package, destino)) << tool.what;
    EXPECT_TRUE(ui.boxes.empty()) << tool.what;
    // One recorded line for each installed file.
    EXPECT_EQ(ui.lines.size(), files.size()) << tool.what;
    for (const auto& [name, content] : files) {
      EXPECT_EQ(ReadFile(destino + name), content) << tool.what << ": " << name;
      struct stat st {};
      ASSERT_EQ(::stat((destino + name).c_str(), &st), 0) << name;
      // The DOS time in the package must come back as the exact same second.
      EXPECT_EQ(st.st_mtim.tv_sec, when) << tool.what << ": " << name;
    }
    EXPECT_FALSE(std::filesystem::exists(package)) << tool.what;
  }
}

// Packages that ZIP readers disagree on, or that were once installed in part with a report of
// success: each is installed as Python's zipfile installs it, or refused whole with a line
// naming the entry.
struct ReaderCase {
  const char* what;
  std::vector<ZipEntryFields> entries;
  std::function<void(std::string&, const ZipLayout&)> patch;
  // Empty means the package must install; otherwise the one box text expected.
  std::string failure;
  std::map<std::string, std::string> files;

  void Write(const std::string& package) const {
    testsupport::ZipBuilder zip;
    for (const ZipEntryFields& entry : entries)
      zip.Add(entry);
    std::string bytes = zip.Build();
    // patch may be null, as for cases that only choose entries.
    if (patch) patch(bytes, zip.Layout());
    WriteFile(package, bytes);
  }
};

std::vector<ReaderCase> ReaderCases() {
  // The middle entry is stored (method 0) and the outer two use the builder's default method.
  const std::vector<ZipEntryFields> three = {{.name = "a.txt", .data = "primeiro"},
                                             {.name = "pasta/b.txt", .data = "b", .method = 0},
                                             {.name = "c.txt", .data = "terceiro"}};
  const std::map<std::string, std::string> allThree = {
      {"a.txt", "primeiro"}, {"pasta/b.txt", "b"}, {"c.txt", "terceiro"}};
  return {
      {"end record counting 1 of 3", three,
       [](std::string& b, const ZipLayout& l) {
         // In the end-of-central-directory record, offsets 8 and 10 hold the entry counts on this
         // disk and in total. The expected result is still all three files, so this count does not
         // limit the entries installed.
         PutLe16(b, l.end + 8, 1);
         PutLe16(b, l.end + 10, 1);
       },
       "", allThree},
      {"end record counting none", three,
       [](std::string& b, const ZipLayout& l) {
         PutLe16(b, l.end + 8, 0);
         PutLe16(b, l.end + 10, 0);
       },
       "", allThree},
      {"a bzip2 entry",
       {three[0], {.name = "pasta/x.bz2", .data = "x", .method = 12}, three[2]},
       nullptr,
       "File pasta/x.bz2 is compressed with method 12, which cannot be read.",
       {}},
      {"an entry of an unknown method",
       {three[0], three[1], {.name = "z.bin", .data = "z", .method = 77}},
       nullptr,
       "File z.bin is compressed with method 77, which cannot be read.",
       {}},
      {"a streamed entry whose descriptor flag was lost",
       three,
       [](std::string& b, const ZipLayout& l) {
         // Offsets 14, 18 and 22 of a local header hold CRC-32, compressed size and uncompressed
         // size. Zeroing them for the stored entry makes them disagree with the directory.
         for (const std::size_t field : {14, 18, 22})
           PutLe32(b, l.local[1] + field, 0);
       },
       "File pasta/b.txt has another size or CRC in its local header than in the directory.",
       {}},
      {"names flagged as UTF-8",
       {{.name = "Relatório/ação.txt", .data = "1"}, {.name = "opções.txt", .data = "2"}},
       [](std::string& b, const ZipLayout& l) {
         for (const std::size_t at :
              {l.local[0] + 6, l.local[1] + 6, l.central[0] + 8, l.central[1] + 8}) {
           // Sets the general purpose flags at offset 6 of each local header and 8 of each
           // directory header to bit 11, which marks names as UTF-8.
           PutLe16(b, at, 0x0800);
         }
       },
       "",
       {{"Relatório/ação.txt", "1"}, {"opções.txt", "2"}}},
  };
}

// Installs folder's Pacote.zip into its destino/.
bool Install(const std::string& folder, testsupport::RecordingUi& ui) {
  session::Session session;
  session::RunContext context{session, ui, folder};
  // Runs with a fresh default Session each time.
  return files::DescompactaArquivo(context, folder + "Pacote.zip", folder + "destino/");
}

TEST(Descompacta, InstallsAsOtherReadersOrRefusesNamingTheEntry) {
  for (const ReaderCase& c : ReaderCases()) {
    testsupport::TempDir dir;
    const std::string package = dir.Path() + "Pacote.zip";
    c.Write(package);
    testsupport::RecordingUi ui;
    const std::string destino = dir.Path() + "destino/";
    // true exactly when no failure text is expected.
    EXPECT_EQ(Install(dir.Path(), ui), c.failure.empty()) << c.what;
    EXPECT_EQ(Files(destino), c.files) << c.what;
    EXPECT_EQ(ui.BoxTexts(), c.failure.empty() ? Strings{} : Strings{c.failure}) << c.what;
    if (!c.failure.empty()) {
      // On refusal the recorded lines are fixed, from the failure text down to the package name
      // and the spacing lines around it.
      EXPECT_EQ(ui.lines,
                (Strings{c.failure, " ", " ", "ARQUIVO ABERTO. NÃO FOI POSSÍVEL ATUALIZAR:", " ",
                         "Pacote.zip", " ", " "}))
          << c.what;
    }
    // The package is kept only when refused.
    EXPECT_EQ(std::filesystem::exists(package), !c.failure.empty()) << c.what;
  }
}

// A package installed at all is installed as Python's zipfile installs it.
TEST(Descompacta, WhatIsInstalledIsWhatPythonsZipfileInstalls) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  for (const ReaderCase& c : ReaderCases()) {
    testsupport::TempDir dir;
    const std::string package = dir.Path() + "Pacote.zip";
    c.Write(package);
    const std::string extracted = dir.Path() + "python/";
    const std::string command =
        "python3 -c 'import sys, zipfile; "
        "zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' '" +
        package + "' '" + extracted + "' 2>/dev/null";
    // zipfile's exit status says whether Python extracted the package; its error output is
    // discarded.
    const bool pythonInstalled = std::system(command.c_str()) == 0;
    testsupport::RecordingUi ui;
    const std::string destino = dir.Path() + "destino/";
    // Only packages this installer accepts are compared; a refusal says nothing about what Python
    // does.
    if (!Install(dir.Path(), ui)) continue;
    EXPECT_TRUE(pythonInstalled) << c.what;
    // Both sides are compared as full maps of relative path to content, so an extra or missing
    // file fails the case.
    EXPECT_EQ(Files(destino), Files(extracted)) << c.what;
  }
}

}  // namespace
