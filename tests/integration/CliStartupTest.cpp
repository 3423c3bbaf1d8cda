#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "RunProgram.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "app/Version.h"

namespace {

using testsupport::Lines;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::WriteFile;
using Strings = std::vector<std::string>;

constexpr const char* kIni =
    "[Sistema]\r\n"
    "Server=https://127.0.0.1:1/api/V1/\r\n"
    "\r\n"
    "[Loja]\r\n"
    "Servidor=127.0.0.1\r\n"
    "Alias=shop\r\n"
    "\r\n"
    "[Matriz]\r\n"
    "Servidor=BD1.VELMORA.COM.BR\r\n";

// One installation folder and one user's settings, fresh for every test.
class CliStartupTest : public ::testing::Test {
 protected:
  testsupport::ProgramOutput Cli(Strings args) {
    args.insert(args.begin(), {testsupport::CliPath(), "--dir", install.Path()});
    return RunProgram(args);
  }
  std::string UpdateLog() {
    for (const auto& entry : std::filesystem::directory_iterator(install.Path() + "logs")) {
      if (entry.path().filename().string().rfind("logatu_", 0) == 0) {
        return ReadFile(entry.path().string());
      }
    }
    return {};
  }

  testsupport::TempDir install;
  testsupport::TempDir home;
  testsupport::ScopedEnv xdg{"XDG_CONFIG_HOME", home.Path()};
};

TEST_F(CliStartupTest, SwitchLinesInArgumentOrderThenTheBlankLine) {
  WriteFile(install.Path() + "Quorvel.ini", kIni);
  const auto r = Cli({"--startup-only", "/LOG", "-backup", "--log", "-Ib", "-ib"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Lines(r.out),
            (Strings{"* Salvando LOG *", "* Ignorando Backup *", "* Ignorando Backup *", " "}));
  EXPECT_EQ(r.err, "");
  // Every line but the blank one reaches the update log, the switch's own line included.
  const Strings logLines = Lines(UpdateLog());
  ASSERT_EQ(logLines.size(), 3u);
  EXPECT_NE(logLines[0].find(": * Salvando LOG *\r"), std::string::npos);
  EXPECT_NE(logLines[1].find(": * Ignorando Backup *\r"), std::string::npos);
}

TEST_F(CliStartupTest, EverySwitchHasItsLine) {
  WriteFile(install.Path() + "Quorvel.ini", kIni);
  const auto r = Cli({"--startup-only", "-p", "/iu", "-DB"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Lines(r.out), (Strings{"* Apenas personalização *", "* Ignorar usuário conectado *",
                                   "* Ignorando bloqueio atualização DB *", " "}));
  EXPECT_FALSE(std::filesystem::exists(install.Path() + "logs"));
}

TEST_F(CliStartupTest, MissingConfigurationIsAStartupFailure) {
  const auto r = Cli({"--startup-only"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Lines(r.out), (Strings{" "}));
  EXPECT_EQ(r.err, "erro: O Arquivo de configuração do sistema não foi encontrado\n");
}

TEST_F(CliStartupTest, ListsProfilesInFileOrder) {
  WriteFile(install.Path() + "Quorvel.ini", kIni);
  const auto r = Cli({"--list-profiles"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Loja\nMatriz\n");
}

TEST_F(CliStartupTest, ReadOnlyFileWithGarbageAndDuplicatesStillStarts) {
  const std::string ini = std::string("garbage before sections\r\n") + kIni +
                          "no equals sign here\r\n[Loja]\r\nServidor=other\r\n"
                          "Comentario=" + std::string(5000, 'x') + "\r\n";
  WriteFile(install.Path() + "Quorvel.ini", ini);
  ASSERT_EQ(chmod((install.Path() + "Quorvel.ini").c_str(), 0444), 0);
  const auto r = Cli({"--list-profiles"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Loja\nMatriz\nLoja\n");
  EXPECT_EQ(ReadFile(install.Path() + "Quorvel.ini"), ini);
}

TEST_F(CliStartupTest, ChosenProfileIsRememberedForTheNextStart) {
  WriteFile(install.Path() + "Quorvel.ini", kIni);
  // Matriz is on a central server: once remembered, the database box is refused.
  ASSERT_EQ(Cli({"--startup-only", "--profile", "matriz"}).exitCode, 0);
  const auto r = Cli({"--startup-only", "--database"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("Matriz"), std::string::npos) << r.err;
}

TEST_F(CliStartupTest, DatabaseOnCentralServerIsRefusedUnlessDb) {
  WriteFile(install.Path() + "Quorvel.ini", kIni);
  EXPECT_EQ(Cli({"--startup-only", "--profile", "Matriz", "--database"}).exitCode, 2);
  EXPECT_EQ(Cli({"--startup-only", "--profile", "Matriz", "--database", "-db"}).exitCode, 0);
  EXPECT_EQ(Cli({"--startup-only", "--profile", "Loja", "--database"}).exitCode, 0);
}

TEST_F(CliStartupTest, UnknownProfileIsNotRemembered) {
  WriteFile(install.Path() + "Quorvel.ini", kIni);
  ASSERT_EQ(Cli({"--startup-only", "--profile", "Matriz"}).exitCode, 0);
  ASSERT_EQ(Cli({"--startup-only", "--profile", "Filial"}).exitCode, 0);
  // Matriz is still the remembered profile.
  EXPECT_EQ(Cli({"--startup-only", "--database"}).exitCode, 2);
}

TEST(CliCommandLine, VersionHelpAndUsageErrors) {
  const auto version = RunProgram({testsupport::CliPath(), "--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string("atualizador-cli ") + app::kVersaoAtualizador + "\n");

  const auto help = RunProgram({testsupport::CliPath(), "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--startup-only"), std::string::npos);

  const struct {
    Strings args;
  } usage[] = {{{"atualizar"}}, {{"--dir"}}, {{"--dir", "/no/such/folder", "--startup-only"}}};
  for (const auto& u : usage) {
    Strings argv{testsupport::CliPath()};
    argv.insert(argv.end(), u.args.begin(), u.args.end());
    const auto r = RunProgram(argv);
    EXPECT_EQ(r.exitCode, 2) << u.args[0];
    EXPECT_NE(r.err, "") << u.args[0];
  }
}

}  // namespace
