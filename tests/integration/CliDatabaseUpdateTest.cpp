#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "MariaDbServer.h"
#include "RunProgram.h"
#include "ScopedEnv.h"
#include "TestInstallation.h"
#include "VersionChain.h"
#include "db/Connection.h"

namespace {

using testsupport::FakeReply;
using testsupport::Lines;
using testsupport::MariaDbServer;
using testsupport::RunProgram;
using testsupport::VersionChain;
using Strings = std::vector<std::string>;

// Tests compare the last output line of a successful run with this.
const char* const kSuccess = "Atualização concluída com sucesso.";
// The last output line of a run that ends with exit status 1.
const char* const kError = "Erro na atualização. Verifique as mensagens anteriores.";

// "--database" through the command-line program: the installation's databases at 1.2.5.0 and
// a server that publishes 1.2.6.0 and 1.2.7.0.
class CliDatabaseUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Everything after this needs the fixture server, so the whole test is skipped without it.
    if (!MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture (scripts/mariadb start)";
    // The optional is filled only after the availability check; kTwo yields the main and second
    // databases that the profile maps through Name and SecondName.
    databases.emplace("cli_versoes", testsupport::ScopedDatabase::Databases::kTwo);
    // Seed takes the runner as a parameter so that the same seeding goes to the shared fixture
    // here and to PrivateServer in the killed-server test.
    Seed([](const std::string& sql, const std::string& db) { MariaDbServer::Execute(sql, db); },
         databases->Name());
    installation.WriteDatabaseProfile("Loja", databases->Name(), databases->SecondName());
    chain.Step("1.2.5.0", "1.2.6.0");
    chain.Step("1.2.6.0", "1.2.7.0");
    chain.NoDefinitions();
    installation.Reply("update/ativo", FakeReply::Json(R"({"ativo":true})"));
    // An empty object is the accepted report; the refused-report test replaces this reply.
    installation.Reply("update/atualizado", FakeReply::Json("{}"));
  }
  template <typename Run>
  static void Seed(Run run, const std::string& dados) {
    run(testsupport::InstallationTablesSql("REG-7", "1.2.5.0"), dados);
  }
  testsupport::ProgramOutput Cli(Strings args) {
    // The fixed options go first, so every test runs this installation and profile with only the
    // database part; a test's own switches follow them.
    args.insert(args.begin(), {testsupport::CliPath(), "--dir", installation.Path(), "--profile",
                               "Loja", "--database", "--no-program", "--no-pdv"});
    return RunProgram(args);
  }
  // The whole target, query string included, must match after "/api/V1/", so a report with another
  // registration or version does not count.
  bool Requested(const std::string& target) {
    const auto requests = installation.Server().Requests();
    return std::any_of(requests.begin(), requests.end(),
                       [&](const auto& request) { return request.target == "/api/V1/" + target; });
  }
  // Exact whole-line match, unlike the prefix checks done with rfind(..., 0).
  static bool Has(const Strings& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  testsupport::TestInstallation installation;
  VersionChain chain{installation};
  std::optional<testsupport::ScopedDatabase> databases;
};

TEST_F(CliDatabaseUpdateTest, TheDatabaseIsBroughtToTheNewestVersionAndReported) {
  const auto r = Cli({"-ib", "-log"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const Strings lines = Lines(r.out);
  // Four lines at least: the two version lines, the step heading and the success line.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.back(), kSuccess);
  // The version before and after the update.
  const auto first = std::find(lines.begin(), lines.end(), "Versão do banco de dados: 1.2.5.0");
  EXPECT_NE(first, lines.end());
  EXPECT_TRUE(Has(lines, "Versão do banco de dados: 1.2.7.0"));
  EXPECT_TRUE(Has(lines, "ATUALIZANDO ESTRUTURA DO BANCO DE DADOS PARA A VERSÃO 1.2.6.0"));
  EXPECT_TRUE(Has(lines, "Atualização da personalização da versão 1.2.7.0 concluída"));
  // The report names the registration and the version reached, not each step.
  EXPECT_TRUE(Requested("update/atualizado?registro=REG-7&versao=1.2.7.0"));
  // atualizar is back to 0 only once every step has finished.
  EXPECT_EQ(MariaDbServer::Query("SELECT versao, atualizar FROM tbl_versao", databases->Name()),
            (MariaDbServer::Rows{{"1.2.7.0", "0"}}));
}

TEST_F(CliDatabaseUpdateTest, ARefusedReportIsShownAndTheRunStillSucceeds) {
  // A 202 with a message padded by spaces and CR LF: the run still succeeds and prints the message
  // trimmed.
  installation.Reply("update/atualizado",
                     FakeReply::Json(R"({"mensagem":"  registro bloqueado\r\n"})", 202));
  const auto r = Cli({"-ib"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const Strings lines = Lines(r.out);
  const auto reached = std::find(lines.begin(), lines.end(), "Versão do banco de dados: 1.2.7.0");
  ASSERT_NE(reached, lines.end());
  // The server's message is printed on the line right after the version reached.
  EXPECT_EQ(*(reached + 1), "registro bloqueado");
}

TEST_F(CliDatabaseUpdateTest, WithoutADumpToolTheUpdateStopsBeforeChangingAnything) {
  const auto r = [&] {
    // ScopedEnv restores PATH when the lambda returns, so only the updater's run sees a PATH where
    // the dump tool can't be found.
    testsupport::ScopedEnv noPath{"PATH", "/nonexistent"};
    // No "-ib", so a backup is attempted and fails before any statement runs.
    return Cli({});
  }();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "aviso: MySQL Dump não encontrado na pasta do atualizador.\n");
  const Strings lines = Lines(r.out);
  const Strings expected = {"Erro ao efetuar backup.",
                            "Atualização do banco de dados encerrada.",
                            "Entre em contato com o suporte.",
                            ".",
                            ".",
                            ".",
                            kError};
  ASSERT_GE(lines.size(), expected.size());
  // Only the tail is compared: the lines before it vary with the run; the cast to long is for
  // iterator arithmetic.
  EXPECT_EQ(Strings(lines.end() - static_cast<long>(expected.size()), lines.end()), expected);
  // The backup failure leaves both the version and atualizar untouched.
  EXPECT_EQ(MariaDbServer::Query("SELECT versao, atualizar FROM tbl_versao", databases->Name()),
            (MariaDbServer::Rows{{"1.2.5.0", "0"}}));
}

// A MariaDB server of the test's own, which the test can stop in the middle of an update.
class PrivateServer {
 public:
  PrivateServer() { Start(); }
  ~PrivateServer() { Stop(); }
  // Copies are deleted so that a single object starts and stops a given server folder.
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;

  void Start() {
    // The script starts a server in the temporary folder and writes its settings to an "env" file
    // there.
    const auto r = RunProgram({"bash", Script(), "start", dir_.Path()});
    if (r.exitCode != 0) throw std::runtime_error("cannot start a private server: " + r.err);
    std::ifstream env(dir_.Path() + "env");
    for (std::string line; std::getline(env, line);) {
      const std::string key = "export ATUALIZADOR_TEST_DB_PORT=";
      // rfind(key, 0) == 0 is a prefix test; the last matching line wins, and with none port_
      // keeps its earlier value, 0 on the first start.
      if (line.rfind(key, 0) == 0) port_ = std::stoi(line.substr(key.size()));
    }
  }
  // The stop script's result is ignored, so the destructor can run after the test already stopped
  // the server.
  void Stop() { RunProgram({"bash", Script(), "stop", dir_.Path()}); }
  int Port() const { return port_; }
  // Each call opens its own connection, and any failure to connect or execute throws with the
  // connection's last error.
  void Execute(const std::string& sql, const std::string& database) const {
    db::Connection connection;
    db::ConnectionSettings settings;
    settings.host = "127.0.0.1";
    settings.port = static_cast<unsigned>(port_);
    settings.user = "root";
    settings.password = MariaDbServer::Password();
    settings.database = database;
    if (!connection.Connect(settings) || !connection.Execute(sql)) {
      throw std::runtime_error(connection.LastError());
    }
  }

 private:
  static std::string Script() { return std::string(ATUALIZADOR_SOURCE_DIR) + "/scripts/mariadb"; }
  testsupport::TempDir dir_;
  int port_ = 0;
};

TEST_F(CliDatabaseUpdateTest, AServerKilledMidPassLeavesAtualizarSetAndTheNextRunCompletes) {
  PrivateServer server;
  // The fixture profile's databases are not used here; "loja" and "controle" live on the private
  // server.
  server.Execute("CREATE DATABASE loja; CREATE DATABASE controle", "");
  Seed([&](const std::string& sql, const std::string& db) { server.Execute(sql, db); }, "loja");
  // The server may come back on another port: the profile follows it.
  const auto writeProfile = [&] {
    // Server points at the fake update server and Porta at the private server's current port; the
    // lines end in CR LF.
    testsupport::WriteFile(
        installation.Path() + "Quorvel.ini",
        "[Sistema]\r\nServer=" + installation.Server().ApiBase() +
            "\r\n[Loja]\r\nServidor=127.0.0.1\r\nPorta=" + std::to_string(server.Port()) +
            "\r\nAlias=loja\r\nControleAlias=controle\r\n");
  };
  writeProfile();
  FakeReply list = FakeReply::Json(
      R"({"data":[{"comando":"INSERT INTO v_1_2_6_0 VALUES (1)^"}],"morepages":false})");
  list.before = [&server] { server.Stop(); };
  installation.Reply("update/scriptlist?versao=1.2.6.0", list);

  // The first run must fail on the lost connection and say the update was interrupted.
  const auto first = Cli({"-ib"});
  EXPECT_EQ(first.exitCode, 1);
  const Strings lines = Lines(first.out);
  EXPECT_EQ(lines.back(), kError);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("Erro ao conectar ao servidor de dados: ", 0) == 0;
  }));
  EXPECT_TRUE(
      Has(lines, "Atualização do banco de dados interrompida. Entre em contato com o suporte."));

  // A restart may move the port, so the profile is written again before the second run.
  server.Start();
  writeProfile();
  db::Connection check;
  db::ConnectionSettings settings{"127.0.0.1",
                                  static_cast<unsigned>(server.Port()),
                                  "loja",
                                  "root",
                                  MariaDbServer::Password(),
                                  "",
                                  false};
  ASSERT_TRUE(check.Connect(settings)) << check.LastError();
  db::ResultSet state;
  ASSERT_TRUE(check.Query("SELECT versao, atualizar FROM tbl_versao", state));
  EXPECT_EQ(state.Value(0, "versao"), "1.2.5.0");
  EXPECT_EQ(state.Value(0, "atualizar"), "1");

  chain.Step("1.2.5.0", "1.2.6.0");
  const auto second = Cli({"-ib"});
  EXPECT_EQ(second.exitCode, 0) << second.out;
  ASSERT_TRUE(check.Reconnect());
  ASSERT_TRUE(check.Query("SELECT versao, atualizar FROM tbl_versao", state));
  EXPECT_EQ(state.Value(0, "versao"), "1.2.7.0");
  EXPECT_EQ(state.Value(0, "atualizar"), "0");
}

}  // namespace

namespace {

// Statements that must run exactly once: a balance moved, rows added to tables without a key,
// INSERT ... SELECT, columns and a table added, and a definition table replaced by DELETE then
// INSERT over two pages.
struct KilledVersion {
  const char* versao;
  const char* next;
  Strings inicial;
  Strings lista;
  Strings final;
};

const KilledVersion kKilledChain[] = {
    {"1.2.6.0",
     "1.2.6.5",
     {"UPDATE conta SET saldo = saldo + 10^", "INSERT INTO movimento VALUES (10)^"},
     {"ALTER TABLE conta ADD COLUMN limite INT NOT NULL DEFAULT 0^",
      "INSERT INTO movimento SELECT saldo FROM conta^"},
     {"UPDATE conta SET limite = limite + 5^", "UPDATE tbl_versao SET versao = '1.2.6.0'^"}},
    {"1.2.6.5",
     "1.2.7.0",
     {"CREATE TABLE extra (n INT) ENGINE=InnoDB^", "INSERT INTO extra VALUES (1)^"},
     {"UPDATE conta SET saldo = saldo * 2^", "INSERT INTO extra SELECT n + 1 FROM extra^"},
     {"UPDATE tbl_versao SET versao = '1.2.6.5'^"}},
    {"1.2.7.0",
     "",
     {"ALTER TABLE movimento ADD COLUMN obs VARCHAR(10)^", "UPDATE movimento SET obs = 'x'^"},
     {"UPDATE conta SET saldo = saldo + 1^"},
     {"UPDATE tbl_versao SET versao = '1.2.7.0'^"}},
};
// Two definition pages: the first deletes and inserts, the second inserts, so a cut between them
// leaves menudef half rewritten.
const std::vector<Strings> kMenuPages = {
    {"DELETE FROM menudef^", "INSERT INTO menudef VALUES ('a')^"},
    {"INSERT INTO menudef VALUES ('b')^"}};

// The initial and final scripts are one "comando" holding all their statements.
std::string Script(const Strings& comandos) {
  // Statements keep their '^' terminators and are joined as they stand; the reply has one data
  // item and morepages false.
  std::string script;
  for (const std::string& comando : comandos)
    script += comando;
  return nlohmann::json{{"data", {{{"comando", script}}}}, {"morepages", false}}.dump();
}

// The update of kKilledChain from 1.2.5.0, killed at one boundary after another.
class KilledUpdateTest : public CliDatabaseUpdateTest {
 protected:
  // The base SetUp runs first; IsSkipped stops here when it skipped for lack of a fixture.
  void SetUp() override {
    CliDatabaseUpdateTest::SetUp();
    if (IsSkipped()) return;
    installation.Reply("update/nextversao?versaoatual=1.2.5.0",
                       FakeReply::Json(R"({"versao":"1.2.6.0"})"));
    for (const KilledVersion& v : kKilledChain) {
      const std::string versao = v.versao;
      // *v.next tests the first character, so the last version gets no nextversao reply.
      if (*v.next) {
        installation.Reply("update/nextversao?versaoatual=" + versao,
                           FakeReply::Json(nlohmann::json{{"versao", v.next}}.dump()));
      }
      installation.Reply("update/scriptinicial?versao=" + versao,
                         FakeReply::Json(Script(v.inicial)));
      installation.Reply("update/scriptlist?versao=" + versao,
                         FakeReply::Json(testsupport::ComandosReply(v.lista, false)));
      installation.Reply("update/scriptfinal?versao=" + versao, FakeReply::Json(Script(v.final)));
    }
    chain.Definitions("REG-7", "1.2.7.0", "menudef", kMenuPages);
  }
  // The databases as before the update.
  void Fresh() {
    for (const std::string& name : {databases->Name(), databases->SecondName()}) {
      MariaDbServer::Execute("DROP DATABASE IF EXISTS " + name + "; CREATE DATABASE " + name);
    }
    Seed([](const std::string& sql, const std::string& db) { MariaDbServer::Execute(sql, db); },
         databases->Name());
    MariaDbServer::Execute(
        "CREATE TABLE conta (id INT PRIMARY KEY, saldo INT NOT NULL) ENGINE=InnoDB;"
        "INSERT INTO conta VALUES (1, 100), (2, 50);"
        "CREATE TABLE movimento (valor INT) ENGINE=InnoDB;"
        "INSERT INTO movimento VALUES (1)",
        databases->Name());
    MariaDbServer::Execute(
        "CREATE TABLE menudef (nome VARCHAR(40)) ENGINE=InnoDB; INSERT INTO menudef VALUES "
        "('velho')",
        databases->SecondName());
  }
  // Every table's definition and rows (sorted), the refused statements left out: a statement
  // that commits by itself and was cut before its record is repeated and refused.
  Strings State() {
    Strings state;
    for (const std::string& name : {databases->Name(), databases->SecondName()}) {
      for (const auto& table : MariaDbServer::Query("SHOW TABLES", name)) {
        if (table.at(0) == "tbl_atualizacao_recusa") continue;
        state.push_back(MariaDbServer::Query("SHOW CREATE TABLE " + table.at(0), name).at(0).at(1));
        Strings rows;
        for (const auto& row : MariaDbServer::Query("SELECT * FROM " + table.at(0), name)) {
          std::string line = table.at(0) + ":";
          for (const std::string& value : row)
            line += " " + value;
          rows.push_back(line);
        }
        std::sort(rows.begin(), rows.end());
        state.insert(state.end(), rows.begin(), rows.end());
      }
    }
    return state;
  }
  // The server ends a killed run's connections, and with them its lock, once it notices.
  void AwaitLockReleased() {
    const std::string lock = "SELECT IS_USED_LOCK('atualizador." + databases->Name() + "')";
    for (int i = 0; i < 400 && MariaDbServer::Query(lock).at(0).at(0) != "NULL"; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
};

// Counts the boundaries from the data: 3 plus the 3 page statements is 6; versions add 9, 8 and 7,
// so 30 in all, and the loop goes to 31.
TEST_F(KilledUpdateTest, AnUpdateKilledAtAnyBoundaryEndsAsAnUninterruptedOne) {
  Fresh();
  const auto whole = Cli({"-ib"});
  ASSERT_EQ(whole.exitCode, 0) << whole.out;
  const Strings expected = State();
  // Each statement, each phase's end and each definition page is a boundary.
  std::size_t boundaries = kMenuPages.size() + 1;
  for (const Strings& page : kMenuPages)
    boundaries += page.size();
  for (const KilledVersion& v : kKilledChain)
    boundaries += v.inicial.size() + v.lista.size() + v.final.size() + 3;

  for (std::size_t at = 1; at <= boundaries + 1; ++at) {
    SCOPED_TRACE("killed at boundary " + std::to_string(at));
    Fresh();
    const auto killed = [&] {
      testsupport::ScopedEnv failPoint{"ATUALIZADOR_FAIL_POINT", std::to_string(at)};
      return Cli({"-ib"});
    }();
    // At 31 the fail point lies past every boundary, so the run finishes and the loop ends.
    if (at > boundaries) {
      // Past the last boundary the run is not killed.
      EXPECT_EQ(killed.exitCode, 0) << killed.out;
      break;
    }
    // The test expects -1 for a run ended by the fail point.
    ASSERT_EQ(killed.exitCode, -1) << killed.out;
    // Without waiting, the next run could meet the killed run's lock still held.
    AwaitLockReleased();
    // The rerun must report the earlier interruption with one of two messages and end with the
    // same tables and version as the whole run.
    const auto again = Cli({"-ib"});
    ASSERT_EQ(again.exitCode, 0) << again.out;
    const Strings lines = Lines(again.out);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.rfind("Atualização anterior interrompida", 0) == 0 ||
             line.rfind("A atualização anterior do banco de dados", 0) == 0;
    })) << again.out;
    EXPECT_EQ(State(), expected);
    EXPECT_EQ(MariaDbServer::Query("SELECT versao, atualizar FROM tbl_versao", databases->Name()),
              (MariaDbServer::Rows{{"1.2.7.0", "0"}}));
  }
}

}  // namespace
