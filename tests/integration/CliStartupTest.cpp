/*
 * Runs the built command-line program, mostly with --startup-only, against a TestInstallation and
 * checks the switch lines, usage errors, profile listing and which profile is remembered between
 * runs. Switch lines follow the argument order and come before the blank line, and switches are
 * accepted in several spellings. Double-dash options are checked first: an unknown one ends the
 * program with status 2 before any request or log folder exists. The profile remembered by one run
 * decides whether --database is refused in the next.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "RunLines.h"
#include "RunProgram.h"
#include "TestInstallation.h"
#include "session/Version.h"

namespace {

using testsupport::Concat;
using testsupport::kServerLines;
using testsupport::Lines;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::WriteFile;
using Strings = std::vector<std::string>;

// The command-line program on a test installation.
class CliStartupTest : public ::testing::Test {
 protected:
  testsupport::ProgramOutput Cli(Strings args) {
    args.insert(args.begin(), {testsupport::CliPath(), "--dir", installation.Path()});
    return RunProgram(args);
  }
  // Returns the first file in logs whose name starts with logatu_, or empty when none does; the
  // directory iterator throws if the logs folder is missing.
  std::string UpdateLog() {
    for (const auto& entry : std::filesystem::directory_iterator(installation.Path() + "logs")) {
      if (entry.path().filename().string().rfind("logatu_", 0) == 0) {
        return ReadFile(entry.path().string());
      }
    }
    return {};
  }

  testsupport::TestInstallation installation;
};

TEST_F(CliStartupTest, SwitchLinesInArgumentOrderThenTheBlankLine) {
  const auto r = Cli({"--startup-only", "/LOG", "-backup", "-Ib", "-ib"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Lines(r.out),
            Concat({"* Salvando LOG *", "* Ignorando Backup *", "* Ignorando Backup *", " "},
                   kServerLines));
  EXPECT_EQ(r.err, "");
  // Every line but the blank one reaches the update log, the switch's own line included.
  const Strings logLines = Lines(UpdateLog());
  // Three switch lines and the server lines after them, the blank line left out; the last is the
  // version offered.
  ASSERT_EQ(logLines.size(), 5u);
  // The log keeps CR line ends, so each line split on LF still ends in "\r".
  EXPECT_NE(logLines[0].find(": * Salvando LOG *\r"), std::string::npos);
  EXPECT_NE(logLines[1].find(": * Ignorando Backup *\r"), std::string::npos);
  EXPECT_NE(logLines[4].find(": Versão disponível para download: 1.2.7.0\r"), std::string::npos);
}

TEST_F(CliStartupTest, AnUnknownDoubleDashOptionIsAUsageErrorAndNothingRuns) {
  // "--log" is no form of the "-log" switch; a mistyped option must not start an update.
  const auto r = Cli({"-log", "--log", "--database"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "atualizador-cli: opção desconhecida: --log\nUse --help para ver as opções.\n");
  // Nothing reached the server and no log folder was made.
  EXPECT_TRUE(installation.Server().Requests().empty());
  EXPECT_FALSE(std::filesystem::exists(installation.Path() + "logs"));
}

TEST_F(CliStartupTest, EverySwitchHasItsLine) {
  // These switches each print their line, but none turns on the update log, so no logs folder
  // appears.
  const auto r = Cli({"--startup-only", "-p", "/iu", "-DB"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Lines(r.out), Concat({"* Apenas personalização *", "* Ignorar usuário conectado *",
                                  "* Ignorando bloqueio atualização DB *", " "},
                                 kServerLines));
  EXPECT_FALSE(std::filesystem::exists(installation.Path() + "logs"));
}

TEST_F(CliStartupTest, MissingConfigurationIsAStartupFailure) {
  std::filesystem::remove(installation.Path() + "Quorvel.ini");
  const auto r = Cli({"--startup-only"});
  EXPECT_EQ(r.exitCode, 1);
  // A missing settings file is a startup failure with status 1, not a usage error.
  EXPECT_EQ(Lines(r.out), (Strings{" ", "Erro ao baixar o arquivo de configurações"}));
  EXPECT_EQ(r.err, "erro: O Arquivo de configuração do sistema não foi encontrado\n");
}

TEST_F(CliStartupTest, ListsProfilesInFileOrder) {
  const auto r = Cli({"--list-profiles"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Loja\nMatriz\nFilial\n");
}

// Text before any section and lines without '=' are tolerated, a duplicate section is listed twice
// and a 5000-character value is read.
TEST_F(CliStartupTest, ReadOnlyFileWithGarbageAndDuplicatesStillStarts) {
  const std::string ini =
      "garbage before sections\r\n[Sistema]\r\nServer=" + installation.Server().ApiBase() +
      "\r\n[Loja]\r\nServidor=127.0.0.1\r\nno equals sign here\r\n"
      "[Matriz]\r\n[Loja]\r\nServidor=other\r\nComentario=" +
      std::string(5000, 'x') + "\r\n";
  WriteFile(installation.Path() + "Quorvel.ini", ini);
  // 0444 makes the file read-only; the run must still start and leave it byte for byte as written.
  ASSERT_EQ(chmod((installation.Path() + "Quorvel.ini").c_str(), 0444), 0);
  const auto list = Cli({"--list-profiles"});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out, "Loja\nMatriz\nLoja\n");
  const auto start = Cli({"--startup-only", "--profile", "Loja"});
  EXPECT_EQ(start.exitCode, 0) << start.err;
  EXPECT_EQ(Lines(start.out), Concat({" "}, kServerLines));
  EXPECT_EQ(ReadFile(installation.Path() + "Quorvel.ini"), ini);
}

TEST_F(CliStartupTest, ChosenProfileIsRememberedForTheNextStart) {
  // Matriz is on a central server: once remembered, the database box is refused.
  ASSERT_EQ(Cli({"--startup-only", "--profile", "matriz"}).exitCode, 0);
  const auto r = Cli({"--startup-only", "--database"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("Matriz"), std::string::npos) << r.err;
}

TEST_F(CliStartupTest, DatabaseOnCentralServerIsRefusedUnlessDb) {
  // --database is refused for Matriz unless -db is also given, while Loja takes it.
  EXPECT_EQ(Cli({"--startup-only", "--profile", "Matriz", "--database"}).exitCode, 2);
  EXPECT_EQ(Cli({"--startup-only", "--profile", "Matriz", "--database", "-db"}).exitCode, 0);
  EXPECT_EQ(Cli({"--startup-only", "--profile", "Loja", "--database"}).exitCode, 0);
}

TEST_F(CliStartupTest, UnknownProfileIsNotRemembered) {
  ASSERT_EQ(Cli({"--startup-only", "--profile", "Matriz"}).exitCode, 0);
  // An unknown profile still starts with status 0 but does not replace the remembered Matriz.
  ASSERT_EQ(Cli({"--startup-only", "--profile", "Outra"}).exitCode, 0);
  // Matriz is still the remembered profile.
  EXPECT_EQ(Cli({"--startup-only", "--database"}).exitCode, 2);
}

TEST(CliCommandLine, VersionHelpAndUsageErrors) {
  const auto version = RunProgram({testsupport::CliPath(), "--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string("atualizador-cli ") + session::kVersaoAtualizador + "\n");

  const auto help = RunProgram({testsupport::CliPath(), "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--startup-only"), std::string::npos);

  // A bare word, --dir without a folder and a missing folder are all usage errors with a message.
  const Strings usage[] = {
      {"atualizar"}, {"--dir"}, {"--dir", "/no/such/folder", "--startup-only"}};
  for (const auto& args : usage) {
    Strings argv{testsupport::CliPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = RunProgram(argv);
    EXPECT_EQ(r.exitCode, 2) << args[0];
    EXPECT_NE(r.err, "") << args[0];
  }
}

}  // namespace
