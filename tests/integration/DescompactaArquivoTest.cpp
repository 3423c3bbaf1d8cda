#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RecordingUi.h"
#include "TempDir.h"
#include "ZipBuilder.h"
#include "files/Descompacta.h"
#include "session/RunContext.h"

namespace {

using Strings = std::vector<std::string>;
using testsupport::ReadFile;
using testsupport::WriteFile;

std::string Line(const std::string& name) {
  return "Descompactando o arquivo " + name + " ... Aguarde ... ";
}

class DescompactaArquivoTest : public ::testing::Test {
 protected:
  bool Run(const std::string& destino) {
    return files::DescompactaArquivo(context, package, destino);
  }

  testsupport::TempDir dir;
  testsupport::RecordingUi ui;
  session::Session session;
  session::RunContext context{session, ui, dir.Path()};
  const std::string package = dir.Path() + "Pacote.zip";
};

TEST_F(DescompactaArquivoTest, ReportsEveryEntryInDirectoryOrderAndDeletesThePackage) {
  testsupport::ZipBuilder zip;
  zip.Add({.name = "Quorvel", .data = "programa"})
      .Add({.name = "pasta/", .method = 0})
      .Add({.name = "pasta/defeito.bin", .data = "x", .crc = 7})
      .Add({.name = "pasta/b.txt", .data = "b", .method = 0});
  WriteFile(package, zip.Build());
  const std::string destino = dir.Path() + "novo/destino";
  EXPECT_TRUE(Run(destino));
  // The line follows each entry, whether it was written or failed.
  EXPECT_EQ(ui.lines, (Strings{Line("Quorvel"), Line("pasta/defeito.bin"), Line("pasta/b.txt")}));
  EXPECT_EQ(ui.BoxTexts(), (Strings{"CRC: pasta/defeito.bin"}));
  EXPECT_EQ(ReadFile(destino + "/Quorvel"), "programa");
  EXPECT_EQ(ReadFile(destino + "/pasta/b.txt"), "b");
  EXPECT_FALSE(std::filesystem::exists(destino + "/pasta/defeito.bin"));
  EXPECT_FALSE(std::filesystem::exists(package));
}

TEST_F(DescompactaArquivoTest, SecondRunOfTheSamePackageWritesNothing) {
  testsupport::ZipBuilder zip;
  zip.Add({.name = "a.txt", .data = "a"}).Add({.name = "pasta/b.bin", .data = "bb", .method = 0});
  const std::string bytes = zip.Build();
  const std::string destino = dir.Path() + "destino/";
  WriteFile(package, bytes);
  ASSERT_TRUE(Run(destino));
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
    EXPECT_EQ(st.st_ino, first[i].st_ino) << name;
    EXPECT_EQ(st.st_mtim.tv_sec, first[i].st_mtim.tv_sec) << name;
    EXPECT_EQ(st.st_mtim.tv_nsec, first[i].st_mtim.tv_nsec) << name;
    EXPECT_EQ(st.st_ctim.tv_sec, first[i].st_ctim.tv_sec) << name;
    EXPECT_EQ(st.st_ctim.tv_nsec, first[i].st_ctim.tv_nsec) << name;
    ++i;
  }
  EXPECT_EQ(ui.lines.size(), 4u);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(DescompactaArquivoTest, PackageThatIsNoArchiveIsReportedAndDeleted) {
  const struct {
    const char* what;
    std::string content;
    Strings boxes;
  } cases[] = {
      {"no archive", "<html>erro do servidor</html>", {"No ZIP found"}},
      {"damaged archive", std::string("PK\x03\x04", 4) + std::string(40, 'x'), {"ZIP format"}},
  };
  for (const auto& c : cases) {
    ui.boxes.clear();
    WriteFile(package, c.content);
    EXPECT_TRUE(Run(dir.Path() + "destino")) << c.what;
    EXPECT_EQ(ui.BoxTexts(), c.boxes) << c.what;
    EXPECT_TRUE(ui.lines.empty()) << c.what;
    EXPECT_FALSE(std::filesystem::exists(package)) << c.what;
  }
}

TEST_F(DescompactaArquivoTest, MissingPackageExtractsNothing) {
  EXPECT_TRUE(Run(dir.Path() + "destino"));
  EXPECT_TRUE(ui.lines.empty());
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "destino"));
}

TEST_F(DescompactaArquivoTest, ErrorOnTheWayKeepsThePackage) {
  WriteFile(package, testsupport::ZipBuilder().Add({.name = "a.txt", .data = "a"}).Build());
  const std::string destino = dir.Path() + "destino";
  WriteFile(destino, "um arquivo com o nome da pasta");
  EXPECT_FALSE(Run(destino));
  EXPECT_EQ(ui.lines, (Strings{" ", " ", "ARQUIVO ABERTO. NÃO FOI POSSÍVEL ATUALIZAR:", " ",
                               "Pacote.zip", " ", " "}));
  EXPECT_TRUE(std::filesystem::exists(package));
  EXPECT_EQ(ReadFile(destino), "um arquivo com o nome da pasta");
}

}  // namespace
