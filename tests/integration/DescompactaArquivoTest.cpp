/*
 * Tests files::DescompactaArquivo, which unpacks an update package into a destination folder,
 * reports each file entry as it goes, and deletes the package only when everything was installed.
 * Packages are built in a temporary directory with ZipBuilder. Failures come from a bad entry
 * checksum, unreadable packages, a file in use, a path blocked by a file, and a FaultyFileSystem
 * that can end the process at a chosen file operation. Assertions cover the recorded lines and
 * boxes, the exact tree left in the destination, and whether the package was kept.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FaultyFileSystem.h"
#include "RecordingUi.h"
#include "TempDir.h"
#include "ZipBuilder.h"
#include "files/Descompacta.h"
#include "files/LeftoverTempFiles.h"
#include "session/RunContext.h"

namespace {

using Strings = std::vector<std::string>;
using testsupport::ReadFile;
using testsupport::WriteFile;

// The progress line shown for each file entry; directory entries get none.
std::string Line(const std::string& name) {
  return "Descompactando o arquivo " + name + " ... Aguarde ... ";
}

// The lines before, then the seven that say the package was not installed and is kept.
Strings NotInstalled(Strings lines) {
  // The package name in these lines is the fixed Pacote.zip every test uses.
  for (const char* line :
       {" ", " ", "ARQUIVO ABERTO. NÃO FOI POSSÍVEL ATUALIZAR:", " ", "Pacote.zip", " ", " "}) {
    lines.push_back(line);
  }
  return lines;
}

// Every path below root, temporary files included.
Strings Tree(const std::string& root) {
  Strings paths;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    // Paths become relative by cutting the root's length, so root must end with a slash for the
    // names to have no leading one.
    paths.push_back(e.path().string().substr(root.size()));
  }
  // Sorted because the iterator guarantees no order.
  std::sort(paths.begin(), paths.end());
  return paths;
}

class DescompactaArquivoTest : public ::testing::Test {
 protected:
  // Uses the default context on the ordinary file system; tests that need faults build their own
  // context.
  bool Run(const std::string& destino) {
    return files::DescompactaArquivo(context, package, destino);
  }

  testsupport::TempDir dir;
  testsupport::RecordingUi ui;
  session::Session session;
  session::RunContext context{session, ui, dir.Path()};
  // Every test writes its package at this one path inside the temporary directory.
  const std::string package = dir.Path() + "Pacote.zip";
};

TEST_F(DescompactaArquivoTest, ReportsEveryEntryInDirectoryOrderAndDeletesThePackage) {
  testsupport::ZipBuilder zip;
  // The directory entry pasta/ produces no line, and stored entries with method 0 are mixed with
  // default ones.
  zip.Add({.name = "Quorvel", .data = "programa"})
      .Add({.name = "pasta/", .method = 0})
      .Add({.name = "pasta/a.bin", .data = "x"})
      .Add({.name = "pasta/b.txt", .data = "b", .method = 0});
  WriteFile(package, zip.Build());
  // Neither level exists yet; the run creates them.
  const std::string destino = dir.Path() + "novo/destino";
  EXPECT_TRUE(Run(destino));
  EXPECT_EQ(ui.lines, (Strings{Line("Quorvel"), Line("pasta/a.bin"), Line("pasta/b.txt")}));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ReadFile(destino + "/Quorvel"), "programa");
  EXPECT_EQ(ReadFile(destino + "/pasta/a.bin"), "x");
  EXPECT_EQ(ReadFile(destino + "/pasta/b.txt"), "b");
  EXPECT_FALSE(std::filesystem::exists(package));
}

TEST_F(DescompactaArquivoTest, FailedEntryInstallsNothingAndKeepsThePackage) {
  // Once the step went on, installed the rest, deleted the package and reported success.
  const std::string destino = dir.Path() + "destino/";
  std::filesystem::create_directory(destino);
  WriteFile(destino + "Quorvel", "versão anterior");
  testsupport::ZipBuilder zip;
  zip.Add({.name = "Quorvel", .data = "programa"})
      .Add({.name = "pasta/defeito.bin", .data = "x", .crc = 7})
      .Add({.name = "pasta/b.txt", .data = "b", .method = 0});
  WriteFile(package, zip.Build());
  EXPECT_FALSE(Run(destino));
  // The line follows each entry tried, the failed one too.
  EXPECT_EQ(ui.lines,
            NotInstalled({Line("Quorvel"), Line("pasta/defeito.bin"), "CRC: pasta/defeito.bin"}));
  EXPECT_EQ(ui.BoxTexts(), (Strings{"CRC: pasta/defeito.bin"}));
  EXPECT_EQ(ReadFile(destino + "Quorvel"), "versão anterior");
  // Only the old Quorvel and an empty pasta folder remain: the unpacked Quorvel was not moved in
  // and no temporary file is left beside the targets.
  EXPECT_EQ(Tree(destino), (Strings{"Quorvel", "pasta"}));
  EXPECT_TRUE(std::filesystem::exists(package));
}

TEST_F(DescompactaArquivoTest, SecondRunOfTheSamePackageWritesNothing) {
  testsupport::ZipBuilder zip;
  zip.Add({.name = "a.txt", .data = "a"}).Add({.name = "pasta/b.bin", .data = "bb", .method = 0});
  const std::string bytes = zip.Build();
  const std::string destino = dir.Path() + "destino/";
  WriteFile(package, bytes);
  ASSERT_TRUE(Run(destino));
  // Inode and both timestamps of each file are recorded after the first run.
  std::vector<struct stat> first;
  for (const char* name : {"a.txt", "pasta/b.bin"}) {
    struct stat st {};
    ASSERT_EQ(::stat((destino + name).c_str(), &st), 0);
    first.push_back(st);
  }
  WriteFile(package, bytes);
  ASSERT_TRUE(Run(destino));
  int i = 0;
  for (const char* name : {"a.txt", "pasta/b.bin"}) {
    struct stat st {};
    ASSERT_EQ(::stat((destino + name).c_str(), &st), 0);
    // Same inode, modification time and change time: the second run neither replaced nor rewrote
    // files already holding the package's content.
    EXPECT_EQ(st.st_ino, first[i].st_ino) << name;
    EXPECT_EQ(st.st_mtim.tv_sec, first[i].st_mtim.tv_sec) << name;
    EXPECT_EQ(st.st_mtim.tv_nsec, first[i].st_mtim.tv_nsec) << name;
    EXPECT_EQ(st.st_ctim.tv_sec, first[i].st_ctim.tv_sec) << name;
    EXPECT_EQ(st.st_ctim.tv_nsec, first[i].st_ctim.tv_nsec) << name;
    ++i;
  }
  // Two lines per run, one per file entry.
  EXPECT_EQ(ui.lines.size(), 4u);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(DescompactaArquivoTest, PackageThatCannotBeReadIsReportedAndKept) {
  const struct {
    const char* what;
    std::optional<std::string> content;
    std::string failure;
  } cases[] = {
      {"no archive", "<html>erro do servidor</html>", "No ZIP found"},
      {"damaged archive", std::string("PK\x03\x04", 4) + std::string(40, 'x'), "ZIP format"},
      {"missing", std::nullopt, "Cannot read Pacote.zip: No such file or directory"},
  };
  for (const auto& c : cases) {
    // Each case starts from no package and empty records; the missing case writes nothing.
    ui.boxes.clear();
    ui.lines.clear();
    std::filesystem::remove(package);
    if (c.content) WriteFile(package, *c.content);
    EXPECT_FALSE(Run(dir.Path() + "destino")) << c.what;
    // The failure text is shown in one box and heads the not-installed lines.
    EXPECT_EQ(ui.BoxTexts(), Strings{c.failure}) << c.what;
    EXPECT_EQ(ui.lines, NotInstalled({c.failure})) << c.what;
    // The package survives exactly when one was written.
    EXPECT_EQ(std::filesystem::exists(package), c.content.has_value()) << c.what;
    // The destination folder exists afterwards in every case.
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "destino")) << c.what;
  }
}

TEST_F(DescompactaArquivoTest, FailureWhileMovingIntoPlaceNamesWhatWasAndWasNotReplaced) {
  testsupport::FaultyFileSystem faulty;
  // A session on the faulty file system, sharing the test's UI.
  session::Session faultySession{faulty};
  session::RunContext faultyContext{faultySession, ui, dir.Path()};
  const std::string destino = dir.Path() + "destino/";
  std::filesystem::create_directory(destino);
  for (const char* name : {"a.txt", "b.txt", "c.txt"})
    WriteFile(destino + name, "anterior");
  // Held by another program, only found when its turn to be replaced comes.
  faulty.inUse = {destino + "b.txt"};
  testsupport::ZipBuilder zip;
  zip.Add({.name = "a.txt", .data = "novo a"})
      .Add({.name = "b.txt", .data = "novo b"})
      .Add({.name = "c.txt", .data = "novo c"});
  WriteFile(package, zip.Build());
  EXPECT_FALSE(files::DescompactaArquivo(faultyContext, package, destino));
  // The in-use message names the file in capitals, and its two CR characters are part of the
  // expected text.
  const std::string inUse = "File B.TXT is still in use.\r\rPlease Close it for update.";
  // The operator gave up at the in-use box; it is not shown a second time.
  EXPECT_EQ(ui.BoxTexts(), Strings{inUse});
  // All three entries are unpacked first; the failure comes while moving them into place after
  // a.txt was replaced, so the lines list a.txt as replaced and b.txt and c.txt as not.
  EXPECT_EQ(ui.lines, NotInstalled({Line("a.txt"), Line("b.txt"), Line("c.txt"), inUse,
                                    "Arquivos substituídos:", "a.txt",
                                    "Arquivos não substituídos:", "b.txt", "c.txt"}));
  EXPECT_EQ(ReadFile(destino + "a.txt"), "novo a");
  EXPECT_EQ(ReadFile(destino + "b.txt"), "anterior");
  EXPECT_EQ(ReadFile(destino + "c.txt"), "anterior");
  // No temporary files are left beside the targets.
  EXPECT_EQ(Tree(destino), (Strings{"a.txt", "b.txt", "c.txt"}));
  EXPECT_TRUE(std::filesystem::exists(package));
}

TEST_F(DescompactaArquivoTest, ErrorOnTheWayKeepsThePackage) {
  WriteFile(package, testsupport::ZipBuilder().Add({.name = "a.txt", .data = "a"}).Build());
  const std::string destino = dir.Path() + "destino";
  // The destination path is taken by a regular file, so the folder cannot be made.
  WriteFile(destino, "um arquivo com o nome da pasta");
  EXPECT_FALSE(Run(destino));
  const std::string failure = "Cannot write " + destino + ": File exists";
  EXPECT_EQ(ui.BoxTexts(), Strings{failure});
  EXPECT_EQ(ui.lines, NotInstalled({failure}));
  EXPECT_TRUE(std::filesystem::exists(package));
  // The blocking file is left untouched.
  EXPECT_EQ(ReadFile(destino), "um arquivo com o nome da pasta");
}

TEST_F(DescompactaArquivoTest, AnInstallKilledAtAnyFileOperationLeavesWholeFilesAndIsCompleted) {
  const std::string destino = dir.Path() + "destino/";
  // grande is 307200 bytes; a cut copy would show as a shorter size in the failure message below.
  const std::string grande(300 * 1024, 'g');
  // Restores the same starting tree and package before each attempt, since the previous attempt
  // changed both.
  const auto fresh = [&] {
    std::filesystem::remove_all(destino);
    std::filesystem::create_directories(destino);
    WriteFile(destino + "a.txt", "anterior a");
    WriteFile(destino + "c.bin", "anterior c");
    WriteFile(destino + "fica.txt", "fica");
    testsupport::ZipBuilder zip;
    zip.Add({.name = "a.txt", .data = "novo a"})
        .Add({.name = "sub/b.txt", .data = "novo b"})
        .Add({.name = "c.bin", .data = grande});
    WriteFile(package, zip.Build());
  };
  // Each file as it was, or as the package has it, or (for a new one) absent: never cut.
  const struct {
    const char* name;
    std::optional<std::string> antes;
    std::string depois;
  } files[] = {{"a.txt", "anterior a", "novo a"},
               {"sub/b.txt", std::nullopt, "novo b"},
               {"c.bin", "anterior c", grande},
               {"fica.txt", "fica", "fica"}};
  // The expected final tree, including the new folder sub.
  const Strings whole = {"a.txt", "c.bin", "fica.txt", "sub", "sub/b.txt"};

  int killed = 0;
  // Tries operation 1, 2, 3 and so on until a run gets past its last file operation.
  for (int at = 1;; ++at) {
    SCOPED_TRACE("killed at file operation " + std::to_string(at));
    fresh();
    // Each attempt runs in a child process because the faulty file system ends the process using
    // it; whatever the child records in ui stays in the child.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      testsupport::FaultyFileSystem faulty;
      faulty.endProcessAtOperation = at;
      session::Session childSession{faulty};
      session::RunContext childContext{childSession, ui, dir.Path()};
      // _Exit leaves without running exit handlers or the test framework's teardown in the child,
      // turning the result into status 0 or 1.
      std::_Exit(files::DescompactaArquivo(childContext, package, destino) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Any status other than 137 means the run was not stopped at operation at, so the loop ends
    // and that run must have succeeded.
    if (WEXITSTATUS(status) != 137) {
      // Past the last operation: the install ran through.
      EXPECT_EQ(WEXITSTATUS(status), 0);
      break;
    }
    ++killed;
    // Right after the kill every file is whole: absent only if it is new, otherwise holding either
    // its old or its new content.
    for (const auto& f : files) {
      const std::string path = destino + f.name;
      if (!std::filesystem::exists(path)) {
        EXPECT_FALSE(f.antes) << f.name;
      } else {
        const std::string content = ReadFile(path);
        EXPECT_TRUE(content == f.depois || (f.antes && content == *f.antes))
            << f.name << " cut: " << content.size() << " bytes";
      }
    }
    // The next run: its start removes what a crash left beside the targets, then it installs
    // the package, unless the killed run got as far as removing it.
    files::RemoveLeftoverTempFiles(platform::FileSystem::Default(), destino);
    // A killed run that had already deleted the package had finished installing, so no second run
    // is made.
    if (std::filesystem::exists(package)) {
      EXPECT_TRUE(Run(destino));
    }
    for (const auto& f : files)
      EXPECT_EQ(ReadFile(destino + f.name), f.depois) << f.name;
    // After recovery the tree is exactly the expected one, with no leftovers, and the package is
    // gone.
    EXPECT_EQ(Tree(destino), whole);
    EXPECT_FALSE(std::filesystem::exists(package));
  }
  // At least one attempt must have been killed, or the loop proved nothing.
  EXPECT_GT(killed, 0);
}

}  // namespace
