/*
 * Drives the command line's profile commands in-process through cli::RunCli, capturing both
 * streams, then reads the settings file back to check what each command wrote or left alone. Every
 * test gets a fresh installation folder, and XDG_CONFIG_HOME points at a second fresh folder, so
 * the user's settings written by one test never reach the next. CliConnectionTest adds a seeded
 * pair of MariaDB databases and three profiles to exercise --test-connection: one reachable, one
 * expected to be unreachable and one with an empty data database name. The last test calls
 * app::ProfileEditor directly to check the refusals that the dialog path relies on without the
 * command line's own checks.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "CliApp.h"
#include "MariaDbServer.h"
#include "RecordingUi.h"
#include "RunProgram.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "app/ProfileEditor.h"
#include "config/IniFile.h"
#include "config/Profiles.h"
#include "session/RunContext.h"

namespace {

using testsupport::MariaDbServer;
using testsupport::ReadFile;
using testsupport::ScopedDatabase;
using testsupport::WriteFile;
using Strings = std::vector<std::string>;

// Every settings file these tests write starts with this system section, and the profile commands
// must keep it intact and refuse it as a profile name.
constexpr const char* kSistema = "[Sistema]\r\nServer=https://127.0.0.1:1/api/V1/\r\n";

// Exit status and everything the command wrote to each stream, captured in memory rather than read
// from a child process.
struct CliResult {
  int exitCode;
  std::string out;
  std::string err;
};

// An installation folder for the command line's profile operations, with the user's
// settings in a folder of its own.
class CliProfileTest : public ::testing::Test {
 protected:
  // Runs the command line inside this process, so no built program is needed; the program name and
  // --dir pointing at this test's folder are put before the given arguments.
  CliResult Cli(Strings args) {
    args.insert(args.begin(), {"atualizador-cli", "--dir", folder.Path()});
    std::ostringstream out;
    std::ostringstream err;
    const int code = cli::RunCli(args, out, err, false);
    return {code, out.str(), err.str()};
  }
  // Path() is joined to the file name with no separator, so it must already end in one.
  std::string Ini() const { return folder.Path() + "Quorvel.ini"; }
  std::string Value(const std::string& section, const std::string& key) const {
    return config::IniFile(platform::FileSystem::Default(), Ini())
        .ReadValue(section, key)
        .value_or("<none>");
  }

  testsupport::TempDir folder;
  testsupport::TempDir home;
  // Declared after home, so it is built once that folder exists and restored before the folder is
  // removed.
  testsupport::ScopedEnv xdg{"XDG_CONFIG_HOME", home.Path()};
};

// One server and one port given on the command line go to both the data and the control keys, and
// keys the command does not set, such as Log, keep their old value.
TEST_F(CliProfileTest, SaveWritesTheFourValuesAsTheDialogDoes) {
  WriteFile(Ini(), std::string(kSistema) + "[Loja]\r\nServidor=velho\r\nLog=1\r\n");
  const CliResult r = Cli({"--save-profile", "Loja", "--server", "10.1.1.9", "--port", "3307",
                           "--database", "shop", "--control-database", "controle"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const struct {
    const char* key;
    const char* value;
  } expected[] = {{"Servidor", "10.1.1.9"},
                  {"ControleServidor", "10.1.1.9"},
                  {"Alias", "shop"},
                  {"ControleAlias", "controle"},
                  {"Porta", "3307"},
                  {"ControlePorta", "3307"},
                  {"Log", "1"}};
  // Streaming e.key names the failing key in the report.
  for (const auto& e : expected)
    EXPECT_EQ(Value("Loja", e.key), e.value) << e.key;

  // A new name gets a section of its own after the others.
  ASSERT_EQ(Cli({"--save-profile", "Filial 2", "--server", "bd", "--port", "3306", "--database",
                 "d", "--control-database", "c"})
                .exitCode,
            0);
  // Profiles list in file order, so the new section appears after Loja.
  EXPECT_EQ(Cli({"--list-profiles"}).out, "Loja\nFilial 2\n");
}

// Each case must end with usage status 2 and an error prefixed with the program name: the reserved
// name Sistema, an empty name, a port of 70000 and removing the system section spelled in lower
// case.
TEST_F(CliProfileTest, BadValuesAreUsageErrorsAndWriteNothing) {
  const std::string before = std::string(kSistema) + "[Loja]\r\nServidor=velho\r\n";
  WriteFile(Ini(), before);
  const Strings cases[] = {
      {"--save-profile", "Sistema", "--server", "h", "--port", "3306", "--database", "d",
       "--control-database", "c"},
      {"--save-profile", "", "--server", "h", "--port", "3306", "--database", "d",
       "--control-database", "c"},
      {"--save-profile", "Loja", "--server", "h", "--port", "70000", "--database", "d",
       "--control-database", "c"},
      {"--remove-profile", "sistema", "--yes"},
  };
  for (const Strings& args : cases) {
    const CliResult r = Cli(args);
    EXPECT_EQ(r.exitCode, 2) << args[1];
    EXPECT_NE(r.err.find("atualizador-cli: "), std::string::npos) << r.err;
  }
  // The whole file is compared once after all four cases, so a write by any one of them would show
  // here.
  EXPECT_EQ(ReadFile(Ini()), before);
}

// Without a settings file the save asks before creating one; with no --yes the question is
// answered no, the status is 1 and no file appears.
TEST_F(CliProfileTest, SaveWithoutConfigurationFileAsksToCreateIt) {
  const Strings save = {"--save-profile", "Loja", "--server",           "h",       "--port", "3306",
                        "--database",     "shop", "--control-database", "controle"};
  const CliResult no = Cli(save);
  EXPECT_EQ(no.exitCode, 1);
  EXPECT_EQ(no.err,
            "pergunta: O Arquivo de configuração do sistema não foi encontrado. Deseja criá-lo? "
            "[s/N] n\n");
  EXPECT_FALSE(std::filesystem::exists(Ini()));

  // --yes answers the question, so the file is created and the profile written into it.
  Strings yes = save;
  yes.push_back("--yes");
  const CliResult r = Cli(yes);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // rfind at position 0 is a prefix test: the new file must begin with the text
  // app::NewConfigurationFile() produces, the profile section following it.
  EXPECT_EQ(ReadFile(Ini()).rfind(app::NewConfigurationFile(), 0), 0u) << ReadFile(Ini());
  EXPECT_EQ(Value("Sistema", "Server"), "https://atualizacao.velmora.com.br/api/V1/");
  EXPECT_EQ(Value("Loja", "Alias"), "shop");
  EXPECT_EQ(Cli({"--list-profiles"}).out, "Loja\n");
}

TEST_F(CliProfileTest, RemoveAsksUnlessYes) {
  WriteFile(Ini(), std::string(kSistema) + "[Loja]\r\nServidor=a\r\n[Matriz]\r\nServidor=b\r\n");
  // Names match regardless of case: "loja" finds the section Loja, and the question answered no
  // leaves both profiles.
  const CliResult no = Cli({"--remove-profile", "loja"});
  EXPECT_EQ(no.exitCode, 1);
  EXPECT_EQ(no.err, "pergunta: Deseja excluir a conexão? [s/N] n\n");
  EXPECT_EQ(Cli({"--list-profiles"}).out, "Loja\nMatriz\n");

  const CliResult yes = Cli({"--remove-profile", "Loja", "--yes"});
  EXPECT_EQ(yes.exitCode, 0) << yes.err;
  EXPECT_EQ(Cli({"--list-profiles"}).out, "Matriz\n");

  // Removing a name no longer present is status 1, not usage status 2, and names the profile in
  // the error.
  const CliResult missing = Cli({"--remove-profile", "Loja", "--yes"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "atualizador-cli: a conexão \"Loja\" não existe\n");
}

// The connection test of a profile on the test run's MariaDB server.
class CliConnectionTest : public CliProfileTest {
 protected:
  // Skipped without a MariaDB fixture; Loja points at the seeded databases, Desligado at a port
  // the test expects to refuse the connection, and SemNome has an empty Alias so the server's own
  // error surfaces.
  void SetUp() override {
    if (!MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture (scripts/mariadb start)";
    // Held in an optional and built only here, so a skipped test never touches the server.
    databases_.emplace("cli_dm", ScopedDatabase::Databases::kTwo);
    testsupport::SeedInstallation(databases_->Name(), "1", "1.2.5.0");
    WriteFile(Ini(), std::string(kSistema) + "[Loja]\r\nServidor=" + MariaDbServer::Host() +
                         "\r\nPorta=" + std::to_string(MariaDbServer::Port()) + "\r\nAlias=" +
                         databases_->Name() + "\r\nControleAlias=" + databases_->SecondName() +
                         "\r\n[Desligado]\r\nServidor=127.0.0.1\r\nPorta=1\r\nAlias=a\r\n"
                         "[SemNome]\r\nServidor=" +
                         MariaDbServer::Host() +
                         "\r\nPorta=" + std::to_string(MariaDbServer::Port()) +
                         "\r\nAlias=\r\nControleAlias=" + databases_->SecondName() + "\r\n");
  }

  std::optional<ScopedDatabase> databases_;
};

TEST_F(CliConnectionTest, TestsTheChosenProfile) {
  const CliResult ok = Cli({"--test-connection", "--profile", "Loja"});
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(ok.out, "Conectado\n");
  EXPECT_EQ(ok.err, "");

  // --profile was remembered: the next test without it uses Loja again.
  EXPECT_EQ(Cli({"--test-connection"}).out, "Conectado\n");

  // An unreachable profile prints its reason on stdout after "Erro na conexão" and ends with
  // status 1.
  const CliResult down = Cli({"--test-connection", "--profile", "Desligado"});
  EXPECT_EQ(down.exitCode, 1);
  EXPECT_EQ(down.out,
            "Erro na conexão Não existe os bancos de dados ou o servidor está desligado\n");
  // No question for a server that does not answer.
  EXPECT_EQ(down.err, "");

  // An unknown profile is a plain failure with status 1, not a usage error.
  const CliResult unknown = Cli({"--test-connection", "--profile", "Outra"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_EQ(unknown.err, "atualizador-cli: a conexão \"Outra\" não existe\n");
}

// An error the server raises while the test prepares the databases is the reason it reports.
TEST_F(CliConnectionTest, ErrorOnTheWayIsTheReasonReported) {
  // --yes answers the create-database question, so the server's rejection of the empty name
  // becomes both the stderr error and the reason printed on stdout.
  const CliResult r = Cli({"--test-connection", "--profile", "SemNome", "--yes"});
  EXPECT_EQ(r.exitCode, 1);
  const std::string reason = "Incorrect database name ''";
  EXPECT_EQ(r.out, "Erro na conexão " + reason + "\n");
  EXPECT_EQ(r.err, "pergunta: Deseja criar a base de dados?  [s/N] s\nerro: " + reason + "\n");
}

TEST_F(CliConnectionTest, NoProfileChosen) {
  // Nothing is remembered in the fresh settings folder and no --profile is given, so the test
  // stops before connecting and prints nothing on stdout.
  const CliResult r = Cli({"--test-connection"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("nenhuma conexão escolhida"), std::string::npos) << r.err;
}

// The same test through the built program in a child process, covering argument passing and the
// real exit status.
TEST_F(CliConnectionTest, AsAProgram) {
  const testsupport::ProgramOutput r = testsupport::RunProgram(
      {testsupport::CliPath(), "--dir", folder.Path(), "--test-connection", "--profile", "Loja"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Conectado\n");
}

// The core's own refusals, for the dialog that calls it without the command line's checks.
TEST_F(CliProfileTest, EditorRefusesNamesThatAreNoProfileWithABox) {
  WriteFile(Ini(), kSistema);
  testsupport::RecordingUi ui;
  session::Session session;
  session::RunContext context(session, ui, folder.Path());
  // The session loads the settings before the editor acts on them.
  ASSERT_TRUE(session.InitConfig(folder.Path(), true, ui));
  app::ProfileEditor editor(context);
  // Empty, blank, the system name and that name in capitals with a trailing space are all refused:
  // each save shows exactly one error box, and a connection test of the same name does not
  // connect.
  for (const char* name : {"", "  ", "Sistema", "SISTEMA "}) {
    ui.boxes.clear();
    EXPECT_FALSE(editor.SalvaDados(name, {"h", 3306, "d", "c"})) << name;
    ASSERT_EQ(ui.boxes.size(), 1u) << name;
    EXPECT_EQ(ui.boxes[0].kind, testsupport::RecordingUi::Box::Kind::Error);
    EXPECT_FALSE(editor.TestaConexao(name).connected);
  }
  EXPECT_EQ(ReadFile(Ini()), kSistema);
  // Removing the system section is refused; a blank name asks nothing.
  ui.boxes.clear();
  EXPECT_FALSE(editor.RemoveConexao("Sistema"));
  EXPECT_FALSE(editor.RemoveConexao(" "));
  // Only the system name's refusal shows a box; the blank name fails without asking anything.
  EXPECT_EQ(ui.BoxTexts(), Strings{app::kNomeConexaoSistema});
  EXPECT_EQ(ReadFile(Ini()), kSistema);
}

}  // namespace
