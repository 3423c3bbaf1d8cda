/*
 * Exercises db::ConnectionDM through session::Session against a MariaDB fixture: opening the data
 * and control databases, creating missing ones, the readiness verdict drawn from tbl_versao and
 * the clock, the statement trace, the optional databases and the reconnect watchdog. Each test
 * writes the profile Loja into a fresh folder's settings file and calls InitConfig before Create,
 * since the data module is opened from the session's configuration. The FakeClock is set to the
 * machine's time and moved a day ahead to stage a date mismatch. PrivateServer runs a server the
 * test can stop and restart behind a fixed forwarding port, which the recovery tests use to make
 * connections drop and come back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FakeClock.h"
#include "MariaDbServer.h"
#include "RecordingUi.h"
#include "RunProgram.h"
#include "ScopedEnv.h"
#include "TcpForwarder.h"
#include "TempDir.h"
#include "app/ProfileEditor.h"
#include "config/Config.h"
#include "db/ConnectionDM.h"
#include "session/RunContext.h"
#include "session/Session.h"

namespace {

using testsupport::MariaDbServer;
using testsupport::ScopedDatabase;
using Box = testsupport::RecordingUi::Box;
using Strings = std::vector<std::string>;

// Texts the data module and watchdog report, compared exactly, CRLFs included.
constexpr const char* kSemBancos = "Não existe os bancos de dados ou o servidor está desligado";
constexpr const char* kDataDiferente = "Data do computador diferente do servidor";
constexpr const char* kEmAtualizacao =
    "Servidor em atualização. Aguarde o término para entrar no sistema.";
constexpr const char* kTentandoReconexao =
    "Erro na conexao com o banco de dados.\r\nTentando reconexão.\r\n\r\nRepita o processo.";
constexpr const char* kTentativasExcedidas =
    "Número máximo de tentativas de conexão excedido.\r\nEncerrando o sistema.";
constexpr const char* kRefazerConexao =
    "Feche o programa e abra novamente para refazer a conexão com o banco de dados.\r\n\r\n"
    "Verifique sua conexão de rede/internet";

// An empty result means information_schema lists no such database.
bool DatabaseExists(const std::string& name) {
  return !MariaDbServer::Query("SELECT 1 FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" +
                               name + "'")
              .empty();
}

// Doubles each backtick before wrapping the name in backticks, so a name holding backticks drops
// as one identifier: a`b becomes `a``b`.
void DropDatabase(const std::string& name) {
  std::string quoted;
  for (char ch : name) {
    if (ch == '`') quoted += '`';
    quoted += ch;
  }
  MariaDbServer::Execute("DROP DATABASE IF EXISTS `" + quoted + "`");
}

// Drops databases the code under test creates.
struct DropLater {
  // Dropping in the destructor also runs when an ASSERT returns from the test early.
  ~DropLater() {
    for (const std::string& name : names)
      DropDatabase(name);
  }
  Strings names;
};

// A port nothing listens on: bound once, then released.
int ClosedPort() {
  // The port the forwarder bound; once probe is destroyed at return, nothing listens on it.
  testsupport::TcpForwarder probe(1);
  return probe.Port();
}

// An installation folder with "Quorvel.ini" holding the profile "Loja", the user's settings
// in a folder of its own, a session on it and a clock standing at the machine's time.
class ConnectionDMTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture (scripts/mariadb start)";
    // The date check then sees the server's day unless a test moves the clock.
    clock.Set(std::chrono::system_clock::now());
  }

  // port defaults to the fixture's; extra is appended inside the Loja section, to add keys such as
  // Log or the optional databases.
  void WriteProfile(const std::string& dados, const std::string& controle,
                    std::optional<int> port = std::nullopt, const std::string& extra = "") {
    testsupport::WriteFile(folder.Path() + "Quorvel.ini",
                           "[Sistema]\r\nServer=https://127.0.0.1:1/api/V1/\r\n[Loja]\r\n"
                           "Servidor=" +
                               MariaDbServer::Host() +
                               "\r\nPorta=" + std::to_string(port.value_or(MariaDbServer::Port())) +
                               "\r\nAlias=" + dados + "\r\nControleAlias=" + controle + "\r\n" +
                               extra);
    // Called again after each write, so the session uses the file as last written.
    ASSERT_TRUE(session.InitConfig(folder.Path(), true, ui));
  }

  // Creates the data module for "Loja", as the profile test does.
  db::ConnectionDM& Create() { return session.OpenConnectionDM(ui, std::string("Loja"), clock); }

  testsupport::TempDir folder;
  testsupport::TempDir home;
  // Declared after home, so it is set once that folder exists and restored before the folder is
  // removed.
  testsupport::ScopedEnv xdg{"XDG_CONFIG_HOME", home.Path()};
  testsupport::FakeClock clock;
  testsupport::RecordingUi ui;
  session::Session session;
};

TEST_F(ConnectionDMTest, ConnectsBothDatabasesWhenEverythingIsInPlace) {
  const ScopedDatabase databases("dm", ScopedDatabase::Databases::kTwo);
  testsupport::SeedInstallation(databases.Name(), "42", "1.2.5.0");
  WriteProfile(databases.Name(), databases.SecondName());

  EXPECT_FALSE(session.ConnectionActive());
  db::ConnectionDM& dm = Create();
  EXPECT_TRUE(session.ConnectionActive());
  EXPECT_TRUE(dm.IsConnected()) << dm.LastMessage();
  EXPECT_EQ(dm.LastMessage(), "");
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(dm.DBVersao(), "1.2.5.0");
  // The upload size is the server's max_allowed_packet.
  EXPECT_EQ(dm.UpLoadSize(),
            std::stoll(MariaDbServer::Query("SELECT @@max_allowed_packet").at(0).at(0)));
  EXPECT_TRUE(dm.Watchdog().TimerEnabled());
  EXPECT_EQ(db::ReconnectWatchdog::kCheckInterval, std::chrono::seconds(150));

  // Each connection is on its own database.
  db::ResultSet current;
  // Data and control each run on the database their profile key names.
  ASSERT_TRUE(dm.Connections().Data().Query("SELECT DATABASE()", current));
  EXPECT_EQ(current.Rows().at(0).at(0), databases.Name());
  ASSERT_TRUE(dm.Connections().Control().Query("SELECT DATABASE()", current));
  EXPECT_EQ(current.Rows().at(0).at(0), databases.SecondName());
  // The data connection runs read committed; the after-connect statement left the mode
  // without ONLY_FULL_GROUP_BY.
  ASSERT_TRUE(dm.Connections().Data().Query("SELECT @@tx_isolation, @@GLOBAL.sql_mode", current));
  EXPECT_EQ(current.Rows().at(0).at(0), "READ-COMMITTED");
  EXPECT_EQ(current.Rows().at(0).at(1)->find("ONLY_FULL_GROUP_BY"), std::string::npos);
  // A fresh module passes its first check with no tries counted and no reconnect.
  EXPECT_TRUE(dm.Watchdog().CheckConnections());
  EXPECT_EQ(dm.Watchdog().Tentativa(), 0);
  EXPECT_FALSE(dm.Watchdog().Reconnected());
  EXPECT_GE(dm.ActiveConnections(), 1);

  session.CloseConnectionDM();
  EXPECT_EQ(session.ConnectionDM(), nullptr);
  EXPECT_FALSE(session.ConnectionActive());
}

// With the port closed both databases count as missing: no box is shown and the watchdog timer
// stays off.
TEST_F(ConnectionDMTest, ServerStoppedReportsMissingDatabasesWithoutAsking) {
  const ScopedDatabase databases("dm", ScopedDatabase::Databases::kTwo);
  WriteProfile(databases.Name(), databases.SecondName(), ClosedPort());
  db::ConnectionDM& dm = Create();
  EXPECT_FALSE(dm.IsConnected());
  EXPECT_EQ(dm.LastMessage(), kSemBancos);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_FALSE(dm.Watchdog().TimerEnabled());
}

TEST_F(ConnectionDMTest, MissingDataDatabaseIsCreatedOnlyWhenTheOperatorAgrees) {
  // Both answers run in one fixture: the profile is rewritten and the boxes cleared before each
  // pass, and the module closed after it, so Create builds a new one.
  for (const bool answer : {false, true}) {
    SCOPED_TRACE(answer ? "Yes" : "No");
    DropLater created;
    const std::string dados = MariaDbServer::UniqueName("dm_dados");
    const std::string controle = MariaDbServer::UniqueName("dm_controle");
    created.names = {dados, controle};
    WriteProfile(dados, controle);
    ui.boxes.clear();
    ui.answers = {answer};

    db::ConnectionDM& dm = Create();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].kind, Box::Kind::Confirm);
    // The question names the data database after a CRLF.
    EXPECT_EQ(ui.boxes[0].text, "Deseja criar a base de dados?\r\n" + dados);
    // The control database is created without a question either way.
    EXPECT_TRUE(DatabaseExists(controle));
    EXPECT_EQ(DatabaseExists(dados), answer);
    EXPECT_EQ(dm.IsConnected(), answer);
    EXPECT_EQ(dm.LastMessage(), answer ? "" : kSemBancos);
    // Other stations keep reaching the server as root from their own hosts.
    EXPECT_FALSE(MariaDbServer::Query("SELECT 1 FROM mysql.user WHERE user = 'root' AND host = '%'")
                     .empty());
    session.CloseConnectionDM();
  }
}

TEST_F(ConnectionDMTest, MissingControlDatabaseIsCreatedWithoutAQuestion) {
  const ScopedDatabase dados("dm");
  DropLater created;
  created.names = {MariaDbServer::UniqueName("dm_controle")};
  WriteProfile(dados.Name(), created.names[0]);
  db::ConnectionDM& dm = Create();
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(DatabaseExists(created.names[0]));
  EXPECT_TRUE(dm.IsConnected()) << dm.LastMessage();
  // No tbl_versao: nothing is under way and no version is known.
  EXPECT_EQ(dm.DBVersao(), "");
}

// Names holding backticks and SQL text must be created and found as literal names, and the mysql
// database must still exist afterwards.
TEST_F(ConnectionDMTest, DatabaseNamesReachTheServerQuoted) {
  DropLater created;
  const std::string dados = MariaDbServer::UniqueName("dm") + "`; DROP DATABASE mysql; -- x";
  const std::string controle = MariaDbServer::UniqueName("dm") + "` y";
  created.names = {dados, controle};
  WriteProfile(dados, controle);
  ui.answers = {true};
  db::ConnectionDM& dm = Create();
  EXPECT_TRUE(DatabaseExists(dados));
  EXPECT_TRUE(DatabaseExists(controle));
  EXPECT_TRUE(DatabaseExists("mysql"));
  EXPECT_TRUE(dm.IsConnected()) << dm.LastMessage();
}

TEST_F(ConnectionDMTest, VersionTableDecidesWhetherAnUpdateIsUnderWay) {
  // atualizar of 1 refuses the connection with the update message, while 0, NULL, a missing column
  // and an empty table connect; DBVersao is the stored version, or empty without a row.
  const struct {
    const char* name;
    const char* table;  // after "CREATE TABLE tbl_versao "
    const char* rows;   // after "INSERT INTO tbl_versao "; empty for none
    bool connected;
    const char* versao;
  } cases[] = {
      {"updating", "(versao VARCHAR(20), atualizar INT)", "VALUES ('1.2.6.0', 1)", false,
       "1.2.6.0"},
      {"idle", "(versao VARCHAR(20), atualizar INT)", "VALUES ('1.2.6.0', 0)", true, "1.2.6.0"},
      {"null flag", "(versao VARCHAR(20), atualizar INT)", "VALUES ('1.2.6.0', NULL)", true,
       "1.2.6.0"},
      {"no flag column", "(versao VARCHAR(20))", "VALUES ('1.2.4.0')", true, "1.2.4.0"},
      {"empty table", "(versao VARCHAR(20), atualizar INT)", "", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedDatabase databases("dm", ScopedDatabase::Databases::kTwo);
    std::string sql = std::string("CREATE TABLE tbl_versao ") + c.table;
    // An empty rows text skips the INSERT, leaving the table empty.
    if (*c.rows) sql += std::string("; INSERT INTO tbl_versao ") + c.rows;
    MariaDbServer::Execute(sql, databases.Name());
    WriteProfile(databases.Name(), databases.SecondName());
    db::ConnectionDM& dm = Create();
    EXPECT_EQ(dm.IsConnected(), c.connected);
    EXPECT_EQ(dm.LastMessage(), c.connected ? "" : kEmAtualizacao);
    EXPECT_EQ(dm.DBVersao(), c.versao);
    session.CloseConnectionDM();
  }
}

TEST_F(ConnectionDMTest, ComputerDateOffTheServerDateOpensNoConnection) {
  const ScopedDatabase databases("dm", ScopedDatabase::Databases::kTwo);
  MariaDbServer::Execute("CREATE TABLE tbl_versao (versao VARCHAR(20), atualizar INT)",
                         databases.Name());
  WriteProfile(databases.Name(), databases.SecondName());
  for (const int atualizar : {0, 1}) {
    SCOPED_TRACE(atualizar);
    MariaDbServer::Execute("DELETE FROM tbl_versao; INSERT INTO tbl_versao VALUES ('1.0.0.0', " +
                               std::to_string(atualizar) + ")",
                           databases.Name());
    // A day ahead of the server, so the dates differ; with atualizar 1 the update message wins,
    // and the control connection is closed in both cases.
    clock.Set(std::chrono::system_clock::now() + std::chrono::hours(24));
    db::ConnectionDM& dm = Create();
    EXPECT_FALSE(dm.IsConnected());
    EXPECT_FALSE(dm.Connections().Control().Connected());
    // Under an update that message wins over the date's.
    EXPECT_EQ(dm.LastMessage(), atualizar ? kEmAtualizacao : kDataDiferente);
    session.CloseConnectionDM();
  }
}

TEST_F(ConnectionDMTest, WithoutConfigurationCreationFailsWithAnErrorBox) {
  // No WriteProfile, so InitConfig never ran: creation fails with one error box whose text is also
  // the last message.
  db::ConnectionDM& dm = Create();
  EXPECT_FALSE(dm.IsConnected());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].kind, Box::Kind::Error);
  EXPECT_EQ(ui.boxes[0].text, db::kConfigNotInitialised);
  // The connection test's box says why, not just that it failed.
  EXPECT_EQ(dm.LastMessage(), db::kConfigNotInitialised);
}

TEST_F(ConnectionDMTest, EmptyDataDatabaseNameIsAnErrorOfTheServer) {
  const ScopedDatabase controle("dm");
  WriteProfile("", controle.Name());
  // Yes to creating an empty-named database lets the server's rejection through as a second, error
  // box, whose text becomes the last message.
  ui.answers = {true};
  db::ConnectionDM& dm = Create();
  EXPECT_FALSE(dm.IsConnected());
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[0].text, "Deseja criar a base de dados?\r\n");
  EXPECT_EQ(ui.boxes[1].kind, Box::Kind::Error);
  EXPECT_NE(ui.boxes[1].text.find("Incorrect database name"), std::string::npos)
      << ui.boxes[1].text;
  EXPECT_EQ(dm.LastMessage(), ui.boxes[1].text);
}

TEST_F(ConnectionDMTest, LogFlagTracesStatementsBesideTheConfigurationWithoutThePassword) {
  const ScopedDatabase databases("dm", ScopedDatabase::Databases::kTwo);
  // Log=1 writes a trace named after the data database beside the settings file; the statements
  // and the connect line appear, the root password never does.
  WriteProfile(databases.Name(), databases.SecondName(), std::nullopt, "Log=1\r\n");
  db::ConnectionDM& dm = Create();
  ASSERT_TRUE(dm.IsConnected()) << dm.LastMessage();
  session.CloseConnectionDM();

  const std::string trace = testsupport::ReadFile(folder.Path() + databases.Name() + ".log");
  EXPECT_NE(trace.find("SET GLOBAL sql_mode=(SELECT REPLACE(@@sql_mode,'ONLY_FULL_GROUP_BY',''));"),
            std::string::npos);
  EXPECT_NE(trace.find("show variables like 'max_allowed_packet'"), std::string::npos);
  EXPECT_NE(trace.find("Connect root@" + MariaDbServer::Host()), std::string::npos);
  EXPECT_EQ(trace.find(MariaDbServer::Password()), std::string::npos);
}

// A profile may turn on the "Versao" and "Registro" databases, each on a server of its own;
// they open only when it does, and one that cannot be reached says why.
TEST_F(ConnectionDMTest, OptionalDatabasesOpenOnlyWhenTheProfileTurnsThemOn) {
  const ScopedDatabase databases("dm", ScopedDatabase::Databases::kTwo);
  const ScopedDatabase versao("dmv");
  // Versao points at a reachable database and Registro at a closed port; versaoOn switches only
  // Versao.
  const auto optional = [&](bool versaoOn) {
    return std::string("Versao=") + (versaoOn ? "1" : "0") +
           "\r\nVersaoServidor=" + MariaDbServer::Host() +
           "\r\nVersaoPorta=" + std::to_string(MariaDbServer::Port()) +
           "\r\nVersaoAlias=" + versao.Name() +
           "\r\nRegistro=1\r\nRegistroServidor=" + MariaDbServer::Host() +
           "\r\nRegistroPorta=" + std::to_string(ClosedPort()) +
           "\r\nRegistroAlias=" + versao.Name() + "\r\n";
  };
  WriteProfile(databases.Name(), databases.SecondName(), std::nullopt, optional(true));
  db::ConnectionDM& dm = Create();
  ASSERT_TRUE(dm.IsConnected()) << dm.LastMessage();

  EXPECT_TRUE(dm.OpenOptional(db::ProfileDatabase::Versao)) << dm.LastMessage();
  db::ResultSet current;
  ASSERT_TRUE(dm.Connections().Versao().Query("SELECT DATABASE()", current));
  EXPECT_EQ(current.Rows().at(0).at(0), versao.Name());
  EXPECT_EQ(dm.LastMessage(), "");
  // The watchdog check still passes with the optional connection open.
  EXPECT_TRUE(dm.Watchdog().CheckConnections());

  EXPECT_FALSE(dm.OpenOptional(db::ProfileDatabase::Registro));
  EXPECT_FALSE(dm.Connections().Registro().Connected());
  // The failed open keeps the client's own "Can't connect" error as the last message.
  EXPECT_NE(dm.LastMessage().find("Can't connect"), std::string::npos) << dm.LastMessage();

  // Turned off, the database is closed and not opened again.
  WriteProfile(databases.Name(), databases.SecondName(), std::nullopt, optional(false));
  EXPECT_FALSE(dm.OpenOptional(db::ProfileDatabase::Versao));
  EXPECT_FALSE(dm.Connections().Versao().Connected());
  dm.CloseOptional(db::ProfileDatabase::Registro);
  // None of these steps shows a box, the close of Registro that never opened included.
  EXPECT_TRUE(ui.boxes.empty());
}

// Which problem the data module reports when several hold: missing databases first, then an
// update under way, then a date that differs.
TEST(ReadinessVerdict, NamesTheWeightiestProblem) {
  // Each row gives the four facts and the message expected; std::nullopt means no problem.
  const struct {
    bool dadosFound;
    bool controleFound;
    bool sameDate;
    bool notUpdating;
    db::Problem verdict;
  } cases[] = {
      {true, true, true, true, std::nullopt},     {false, true, true, true, kSemBancos},
      {true, false, true, true, kSemBancos},      {false, false, false, false, kSemBancos},
      {true, true, false, true, kDataDiferente},  {true, true, true, false, kEmAtualizacao},
      {true, true, false, false, kEmAtualizacao},
  };
  for (const auto& c : cases) {
    db::ReadinessFacts facts;
    facts.dadosFound = c.dadosFound;
    facts.controleFound = c.controleFound;
    facts.sameDate = c.sameDate;
    facts.notUpdating = c.notUpdating;
    // On failure the four facts print as digits, such as 1101.
    EXPECT_EQ(facts.Verdict(), c.verdict)
        << c.dadosFound << c.controleFound << c.sameDate << c.notUpdating;
  }
}

TEST(TraceFileName, StaysInItsFolder) {
  EXPECT_EQ(db::TraceFileName("shop"), "shop.log");
  EXPECT_EQ(db::TraceFileName(""), ".log");
  // Both slash kinds become underscores so the trace stays in its folder; dots are kept:
  // "../x/y\z" gives ".._x_y_z.log".
  EXPECT_EQ(db::TraceFileName("../x/y\\z"), ".._x_y_z.log");
}

// A MariaDB server of the test's own behind a fixed port, so that it can be stopped and
// started again (on another port) while the data module keeps its address.
class PrivateServer {
 public:
  // Started on construction and stopped on destruction; copying is deleted so only one object
  // stops a given server.
  PrivateServer() { Start(); }
  ~PrivateServer() { Stop(); }
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;

  // Runs the script's start on a private data folder, reads the port it chose from the env file
  // there and points the forwarder at it; the forwarder's own port, the one the profile holds,
  // stays the same across restarts.
  void Start() {
    const auto r = testsupport::RunProgram({"bash", Script(), "start", dir_.Path()});
    if (r.exitCode != 0) throw std::runtime_error("cannot start a private server: " + r.err);
    std::ifstream env(dir_.Path() + "env");
    const std::string key = "export ATUALIZADOR_TEST_DB_PORT=";
    for (std::string line; std::getline(env, line);) {
      if (line.rfind(key, 0) == 0) forwarder_.SetTarget(std::stoi(line.substr(key.size())));
    }
  }
  // The script's exit status is not checked, so a second stop does not throw.
  void Stop() { testsupport::RunProgram({"bash", Script(), "stop", dir_.Path()}); }
  int Port() const { return forwarder_.Port(); }

  // Runs SQL as root; the server's error, empty when it succeeded.
  std::string Execute(const std::string& sql) {
    db::Connection admin;
    // A failed connect and a failed statement both report through the same connection's LastError.
    if (!admin.Connect(Root()) || !admin.Execute(sql)) return admin.LastError();
    return std::string();
  }
  // Also false when the connection or the query fails.
  bool HasDatabase(const std::string& name) {
    db::Connection admin;
    db::ResultSet rows;
    return admin.Connect(Root()) && admin.Query("SHOW DATABASES LIKE '" + name + "'", rows) &&
           !rows.Empty();
  }

 private:
  static std::string Script() { return std::string(ATUALIZADOR_SOURCE_DIR) + "/scripts/mariadb"; }
  // Connects through the forwarder, so it follows the server after a restart.
  db::ConnectionSettings Root() const {
    db::ConnectionSettings settings;
    settings.host = "127.0.0.1";
    settings.port = static_cast<unsigned>(Port());
    settings.user = "root";
    settings.password = MariaDbServer::Password();
    return settings;
  }
  // Declared first, so the folder is removed after the destructor's Stop and after the forwarder
  // closes.
  testsupport::TempDir dir_;
  testsupport::TcpForwarder forwarder_{1};
};

// A server whose root has no account for every host, as a fresh MariaDB has it: the grant
// that follows a database's creation is refused.
TEST_F(ConnectionDMTest, RefusedGrantWarnsWithTheReasonAndTheTestStillConnects) {
  PrivateServer server;
  // Without root@'%' the GRANT after each database's creation fails.
  ASSERT_EQ(server.Execute("DROP USER 'root'@'%'"), "");
  WriteProfile("loja", "controle", server.Port());
  ui.answers = {true};
  session::RunContext context(session, ui, folder.Path());
  // With the test clock, the editor runs the same connection test the dialog does.
  const app::ConnectionTestResult result = app::ProfileEditor(context, clock).TestaConexao("Loja");

  EXPECT_TRUE(server.HasDatabase("loja"));
  EXPECT_TRUE(server.HasDatabase("controle"));
  // One refusal for each database made, each told with the server's own reason.
  const std::string refused =
      std::string(db::kGrantFailed) + "\r\nCan't find any matching row in the user table";
  // The data database is asked for, the control one is not; each creation then brings its own
  // warning.
  EXPECT_EQ(ui.BoxTexts(), (Strings{"Deseja criar a base de dados?\r\nloja", refused, refused}));
  EXPECT_EQ(ui.boxes.at(1).kind, Box::Kind::Warning);
  EXPECT_TRUE(result.connected) << result.lastMessage;
  EXPECT_EQ(result.BoxText(), "Conectado");
  // The connection test closes its data module afterwards, leaving no connection in the session.
  EXPECT_FALSE(session.ConnectionActive());
}

// Connects Loja through a PrivateServer before each test, so the body starts from a live module
// whose server it can stop.
class ConnectionRecoveryTest : public ConnectionDMTest {
 protected:
  void SetUp() override {
    ConnectionDMTest::SetUp();
    // GTEST_SKIP in the base SetUp only returned from that function, so the skip must be checked
    // here as well.
    if (IsSkipped()) return;
    server_.emplace();
    ASSERT_EQ(server_->Execute(
                  "CREATE DATABASE IF NOT EXISTS loja; CREATE DATABASE IF NOT EXISTS controle"),
              "");
    WriteProfile("loja", "controle", server_->Port());
    ASSERT_TRUE(Create().IsConnected()) << session.ConnectionDM()->LastMessage();
  }

  std::optional<PrivateServer> server_;
};

// The first check after Stop fails, shows the reconnect box and counts one try; the next, with the
// server back, still returns false but reconnects, zeroes the count and turns the timer back on,
// and only then does a check pass.
TEST_F(ConnectionRecoveryTest, ServerBackAfterAFailedCheckIsReconnected) {
  db::ConnectionDM& dm = *session.ConnectionDM();
  server_->Stop();
  EXPECT_FALSE(dm.Watchdog().CheckConnections());
  EXPECT_EQ(ui.BoxTexts(), Strings{kTentandoReconexao});
  EXPECT_EQ(dm.Watchdog().Tentativa(), 1);
  EXPECT_FALSE(dm.Watchdog().Reconnected());
  EXPECT_FALSE(dm.IsConnected());

  server_->Start();
  // The check that finds the server back reconnects both connections.
  EXPECT_FALSE(dm.Watchdog().CheckConnections());
  EXPECT_TRUE(dm.Watchdog().Reconnected());
  EXPECT_TRUE(dm.IsConnected());
  EXPECT_EQ(dm.Watchdog().Tentativa(), 0);
  EXPECT_TRUE(dm.Watchdog().TimerEnabled());
  EXPECT_TRUE(dm.Watchdog().CheckConnections());
  EXPECT_FALSE(ui.terminated);
  EXPECT_EQ(ui.BoxTexts(), (Strings{kTentandoReconexao, kTentandoReconexao}));
}

// One timer check shows the reconnect box, then the restart request, and turns the timer off; two
// further direct checks fail, and the third failed try shows the limit box and ends the program
// through the UI.
TEST_F(ConnectionRecoveryTest, ThirdFailedCheckWithTheServerDownEndsTheProgram) {
  db::ConnectionDM& dm = *session.ConnectionDM();
  server_->Stop();
  // The timer's check switches the timer off and asks for a restart.
  dm.Watchdog().CheckConnectionsTimer();
  EXPECT_FALSE(dm.Watchdog().TimerEnabled());
  EXPECT_EQ(ui.BoxTexts(), (Strings{kTentandoReconexao, kRefazerConexao}));
  EXPECT_FALSE(dm.Watchdog().CheckConnections());
  EXPECT_FALSE(ui.terminated);
  EXPECT_FALSE(dm.Watchdog().CheckConnections());
  EXPECT_TRUE(ui.terminated);
  EXPECT_EQ(dm.Watchdog().Tentativa(), 3);
  EXPECT_EQ(ui.BoxTexts(), (Strings{kTentandoReconexao, kRefazerConexao, kTentandoReconexao,
                                    kTentandoReconexao, kTentativasExcedidas}));
}

}  // namespace
