/*
 * Exercises the updater's database steps against a live MariaDB server: checking that a profile's
 * data and control databases exist and offering to create them, reading the installation's
 * identifier and version, the station check and the update entry point, and running scripts given
 * as delimited text or as a JSON array of commands. Each test writes a profile named Loja that
 * points at two databases private to the test. The recording UI captures boxes, lines and progress
 * percents and supplies canned answers, and most tests assert on exactly what it recorded. Tests
 * skip when no server is available.
 */
#include <gtest/gtest.h>

#include <optional>

#include "MariaDbServer.h"
#include "RecordingUi.h"
#include "TestInstallation.h"
#include "api/UpdateServerClient.h"
#include "config/Config.h"
#include "db/Connection.h"
#include "dbupdate/Readiness.h"
#include "dbupdate/ScriptExecution.h"
#include "dbupdate/VersionUpdate.h"
#include "log/Logs.h"

namespace {

using dbupdate::ServerType;
using testsupport::MariaDbServer;
using testsupport::ScopedDatabase;
using Strings = std::vector<std::string>;
using Box = testsupport::RecordingUi::Box;

// The two lines a script run reports when the server is lost partway; the mid-script loss test
// compares them with the first two recorded lines.
const Strings kScriptError = {
    "Erro ao executar comandos no banco de dados",
    "Verifique se caiu sua internet ou parou o servidor de banco de dados"};

// A profile "Loja" whose data and control databases are private to the test.
class DatabaseStepsTest : public ::testing::Test {
 protected:
  // The skip check comes first so no database is created and no profile written without a server,
  // which is also why databases is an optional emplaced only here; kTwo yields the pair whose
  // names Dados and Controle return.
  void SetUp() override {
    if (!MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture (scripts/mariadb start)";
    databases.emplace("passos", ScopedDatabase::Databases::kTwo);
    installation.WriteDatabaseProfile("Loja", Dados(), Controle());
    // Tests that call WriteDatabaseProfile again after this still see their new names take effect,
    // as the case-insensitive test shows.
    ASSERT_TRUE(session.InitConfig(installation.Path(), false, ui));
  }

  const std::string& Dados() const { return databases->Name(); }
  const std::string& Controle() const { return databases->SecondName(); }
  MariaDbServer::Rows Rows(const std::string& sql, const std::string& database) {
    return MariaDbServer::Query(sql, database);
  }
  // Fills the data database with identifier REG-1 and the given version; the empty-version-table
  // test passes an empty string here.
  void SeedVersion(const std::string& versao) {
    testsupport::SeedInstallation(Dados(), "REG-1", versao);
  }

  testsupport::TestInstallation installation;
  testsupport::RecordingUi ui;
  session::Session session;
  // context, connections and scripts each take members declared above them, so this declaration
  // order is what makes their initialisation valid.
  session::RunContext context{session, ui, installation.Path()};
  dbupdate::DatabaseConnections connections{context};
  dbupdate::ScriptExecution scripts{context, connections};
  std::optional<ScopedDatabase> databases;
};

// The profile names the data database in capitals while the server holds it in lower case; the
// check still finds both and reports nothing.
TEST_F(DatabaseStepsTest, BothDatabasesPresentWhateverTheirCase) {
  installation.WriteDatabaseProfile("Loja", "PASSOS_X", Controle());
  MariaDbServer::Execute("CREATE DATABASE IF NOT EXISTS passos_x");
  EXPECT_TRUE(dbupdate::CheckDatabase(context, "Loja", true));
  MariaDbServer::Execute("DROP DATABASE passos_x");
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(ui.lines.empty());
}

TEST_F(DatabaseStepsTest, AMissingControlDatabaseIsCreatedOnYes) {
  const std::string controle = MariaDbServer::UniqueName("criado");
  installation.WriteDatabaseProfile("Loja", Dados(), controle);
  // One yes for the single creation question; both databases are then announced in the lines, data
  // first, even though only the control one was missing.
  ui.answers = {true};
  EXPECT_TRUE(dbupdate::CheckDatabase(context, "Loja", true));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Banco de dados não existe. Deseja criá-lo?");
  EXPECT_EQ(ui.lines, (Strings{"Criando o banco de dados: " + Dados(),
                               "Criando o banco de dados: " + controle, "Bancos criados"}));
  const auto charset = Rows(
      "SELECT default_character_set_name, default_collation_name FROM "
      "information_schema.schemata WHERE schema_name = '" +
          controle + "'",
      "");
  // Dropped before the ASSERT so that an early return on a failed size check still leaves no
  // database behind.
  MariaDbServer::Execute("DROP DATABASE IF EXISTS " + controle);
  ASSERT_EQ(charset.size(), 1u);
  // A newly created database gets utf8mb4 with the utf8mb4_unicode_ci collation.
  EXPECT_EQ(charset[0], (std::vector<std::string>{"utf8mb4", "utf8mb4_unicode_ci"}));
}

TEST_F(DatabaseStepsTest, MissingDatabasesAndNoCreatesNothing) {
  const std::string dados = MariaDbServer::UniqueName("ausente");
  const std::string controle = MariaDbServer::UniqueName("ausente");
  installation.WriteDatabaseProfile("Loja", dados, controle);
  // The question is put once and, with no yes queued, nothing is created and false comes back.
  EXPECT_FALSE(dbupdate::CheckDatabase(context, "Loja", true));
  EXPECT_EQ(ui.boxes.size(), 1u);
  EXPECT_TRUE(ui.lines.empty());
  // With the last argument false no question is asked at all: the box count stays at one.
  EXPECT_FALSE(dbupdate::CheckDatabase(context, "Loja", false));
  EXPECT_EQ(ui.boxes.size(), 1u);
  EXPECT_TRUE(Rows("SHOW DATABASES LIKE '" + dados + "'", "").empty());
}

TEST_F(DatabaseStepsTest, ANameThatIsNotPlainIsCreatedExactlyAsNamed) {
  // The control name holds a backquote, semicolons and a comment marker; it must become one
  // database name, so the data database has to survive the creation.
  const std::string odd = "odd`; DROP DATABASE " + Dados() + "; --";
  installation.WriteDatabaseProfile("Loja", Dados(), odd);
  ui.answers = {true};
  EXPECT_TRUE(dbupdate::CheckDatabase(context, "Loja", true));
  EXPECT_FALSE(Rows("SHOW DATABASES LIKE '" + Dados() + "'", "").empty());
  // The backquote inside the name is doubled, the same quoting QuoteIdentifier gives.
  MariaDbServer::Execute("DROP DATABASE `odd``; DROP DATABASE " + Dados() + "; --`");
}

// Nothing is known of an unreachable server's databases: no creation is offered, even to an
// operator who would accept it, and the server is named by host and port.
TEST_F(DatabaseStepsTest, AnUnreachableServerIsReported) {
  // Writes the configuration by hand with CRLF line endings, pointing Loja at port 1 on loopback,
  // where no server is expected to listen.
  testsupport::WriteFile(
      installation.Path() + "Quorvel.ini",
      "[Sistema]\r\n[Loja]\r\nServidor=127.0.0.1\r\nPorta=1\r\nAlias=a\r\nControleAlias=b\r\n");
  ui.answers = {true};
  EXPECT_FALSE(dbupdate::CheckDatabase(context, "Loja", true));
  EXPECT_TRUE(ui.boxes.empty());
  ASSERT_EQ(ui.lines.size(), 2u);
  EXPECT_EQ(ui.lines[0],
            "Não foi possível conectar ao servidor de banco de dados 127.0.0.1, porta 1.");
  // Only the prefix is fixed; the driver's own error text follows it.
  EXPECT_EQ(ui.lines[1].rfind("Erro na conexão de banco de dados: ", 0), 0u);
  std::string registro, versao;
  // Each of the three steps reports the failure with its own prefix, naming the data or the
  // control server.
  EXPECT_FALSE(dbupdate::LeVersaoBanco(context, connections, "Loja", registro, versao));
  EXPECT_EQ(ui.lines.back().rfind("Erro ao conectar ao servidor de dados: ", 0), 0u);
  EXPECT_FALSE(scripts.ExecuteScript("Loja", "DO 1", ServerType::Controle, false));
  EXPECT_EQ(ui.lines.back().rfind("Erro ao conectar ao servidor de controle: ", 0), 0u);
}

TEST_F(DatabaseStepsTest, VersionAndIdentifierAreRead) {
  SeedVersion("1.2.5.0");
  // Preset to non-empty values to show that both outputs are overwritten.
  std::string registro = "x", versao = "y";
  EXPECT_TRUE(dbupdate::LeVersaoBanco(context, connections, "Loja", registro, versao));
  EXPECT_EQ(registro, "REG-1");
  EXPECT_EQ(versao, "1.2.5.0");
  EXPECT_TRUE(ui.lines.empty());
  // The step releases its data connection when it is done.
  EXPECT_EQ(connections.Get(ServerType::Dados), nullptr);
}

TEST_F(DatabaseStepsTest, AnEmptyVersionTableIsReported) {
  SeedVersion("");
  std::string registro, versao;
  EXPECT_FALSE(dbupdate::LeVersaoBanco(context, connections, "Loja", registro, versao));
  // The identifier is still filled in even though the version could not be read.
  EXPECT_EQ(registro, "REG-1");
  EXPECT_EQ(ui.lines, (Strings{"NÃO FOI POSSÍVEL BUSCAR A VERSÃO DO BANCO DE DADOS."}));
}

TEST_F(DatabaseStepsTest, AMissingVersionTableFailsSilently) {
  // Without SeedVersion there is no version table at all; that is a silent false, unlike the empty
  // table above.
  std::string registro, versao;
  EXPECT_FALSE(dbupdate::LeVersaoBanco(context, connections, "Loja", registro, versao));
  EXPECT_TRUE(ui.lines.empty());
}

// The updater on the database machine reaches the server through loopback: its own
// connections (the check's and the update lock's) and the other programs of this machine are
// no other stations, so the database update goes on past the station check.
TEST_F(DatabaseStepsTest, ConnectionsOfThisMachineAreNoOtherStations) {
  MariaDbServer::Execute("CREATE DATABASE IF NOT EXISTS shop");
  installation.WriteDatabaseProfile("Loja", "shop", Controle());
  db::ConnectionSettings settings =
      dbupdate::ProfileSettings(session.Config(), "Loja", ServerType::Dados);
  ASSERT_EQ(settings.host, "127.0.0.1");
  db::Connection first, second;
  ASSERT_TRUE(first.Connect(settings)) << first.LastError();
  ASSERT_TRUE(second.Connect(settings)) << second.LastError();
  // Two extra connections from this machine are open; the station check must not count them, so it
  // returns false with no lines.
  const bool found = dbupdate::ConexoesAtivas(context, connections, "Loja");
  const Strings stationLines = ui.lines;

  ui.lines.clear();
  // The API base is read from the installation's test server each time the client asks for it.
  api::UpdateServerClient api{
      session.Log(), [this] { return installation.Server().ApiBase(); }, {}};
  // Skipping the backup keeps the run short; the three expected lines show it passed the station
  // check and stopped only because the update server offered nothing.
  context.switches.ignoreBackup = true;
  dbupdate::VersionUpdate(context, connections, api)
      .AtualizaBancoDadosApi("Loja", "R", "1.2.5.0", "");
  const Strings updateLines = ui.lines;

  // Results were copied above so cleanup can run before they are checked.
  first.Disconnect();
  second.Disconnect();
  MariaDbServer::Execute("DROP DATABASE shop");
  EXPECT_FALSE(found);
  EXPECT_TRUE(stationLines.empty());
  EXPECT_EQ(updateLines, (Strings{"IGNORANDO O BACKUP ANTES DE ATUALIZAR O BANCO DE DADOS",
                                  "Não há atualização disponível no servidor de atualizações",
                                  "Entre em contato com o suporte"}));
}

TEST_F(DatabaseStepsTest, ScriptsRunStatementByStatementWithProgress) {
  // Statements are split at ^; the CRLF after the third separator is passed over, and the fourth
  // piece carries two statements joined by a semicolon.
  const std::string script =
      "CREATE TABLE t (n INT)^INSERT INTO t VALUES (1)^INSERT INTO nowhere VALUES (2)^\r\n"
      "INSERT INTO t VALUES (3); INSERT INTO t VALUES (4)^INSERT INTO t VALUES (5)^";
  EXPECT_TRUE(scripts.ExecuteScript("Loja", script, ServerType::Dados, true));
  // The refused third statement is skipped silently; the fourth sends two as one.
  EXPECT_EQ(Rows("SELECT n FROM t ORDER BY n", Dados()),
            (MariaDbServer::Rows{{"1"}, {"3"}, {"4"}, {"5"}}));
  EXPECT_TRUE(ui.lines.empty());
  // Five statements give five steps of 25 from 0 to 100, then a closing 0.
  EXPECT_EQ(ui.percents, (std::vector<int>{0, 25, 50, 75, 100, 0}));
  EXPECT_EQ(connections.Get(ServerType::Dados), nullptr);

  ui.percents.clear();
  EXPECT_TRUE(scripts.ExecuteScript("Loja", "INSERT INTO t VALUES (6)", ServerType::Dados, true));
  // A single statement with no separator reports only 0 before the closing 0; with progress off,
  // as next, nothing is reported.
  EXPECT_EQ(ui.percents, (std::vector<int>{0, 0}));
  ui.percents.clear();
  EXPECT_TRUE(scripts.ExecuteScript("Loja", "DO 1^DO 2", ServerType::Dados, false));
  EXPECT_TRUE(ui.percents.empty());
}

TEST_F(DatabaseStepsTest, SetTermAndBodiesWithSemicolons) {
  // SET TERM ;^ is itself ended by ^ and switches to ;, then SET TERM $$ ; switches to $$, so the
  // procedure body with its inner semicolons is sent whole and CALL p() runs it.
  const std::string script =
      "SET TERM ;^\n"
      "CREATE TABLE t (n INT);\n"
      "SET TERM $$ ;\n"
      "CREATE PROCEDURE p() BEGIN INSERT INTO t VALUES (1); INSERT INTO t VALUES (2); END$$\n"
      "CALL p()$$\n";
  EXPECT_TRUE(scripts.ExecuteScript("Loja", script, ServerType::Dados, false));
  EXPECT_EQ(Rows("SELECT n FROM t ORDER BY n", Dados()), (MariaDbServer::Rows{{"1"}, {"2"}}));
}

TEST_F(DatabaseStepsTest, ThePlaceholderNamesTheDatabaseOfTheConnection) {
  // On the control connection %database% becomes the control database's name, so only that one
  // changes to latin1 while the data database keeps utf8mb4.
  EXPECT_TRUE(scripts.ExecuteScript(
      "Loja", "ALTER DATABASE %database% CHARACTER SET latin1 COLLATE latin1_swedish_ci^",
      ServerType::Controle, false));
  // Ordering by the comparison puts the control database last, because false sorts before true.
  const auto charset = Rows(
      "SELECT schema_name, default_character_set_name FROM "
      "information_schema.schemata WHERE schema_name IN ('" +
          Dados() + "', '" + Controle() + "') ORDER BY schema_name = '" + Controle() + "'",
      "");
  ASSERT_EQ(charset.size(), 2u);
  EXPECT_EQ(charset[0][1], "utf8mb4");
  EXPECT_EQ(charset[1][1], "latin1");
}

TEST_F(DatabaseStepsTest, EmptyScriptsAndArrays) {
  // An empty script and an empty array both fail, but an array whose one command is empty
  // succeeds, and none of the three reports a line.
  EXPECT_FALSE(scripts.ExecuteScript("Loja", "", ServerType::Dados, false));
  EXPECT_FALSE(
      scripts.ExecuteScriptJson("Loja", nlohmann::json::array(), ServerType::Dados, false));
  EXPECT_TRUE(scripts.ExecuteScriptJson("Loja", nlohmann::json::parse(R"([{"comando":""}])"),
                                        ServerType::Dados, false));
  EXPECT_TRUE(ui.lines.empty());
}

TEST_F(DatabaseStepsTest, JsonCommandsAreJoinedOnePerLine) {
  // The first two commands end in ^ and the last does not; joined one per line they still form
  // three statements, and :nome stays literal text.
  const auto commands = nlohmann::json::parse(
      R"json([{"comando":"CREATE TABLE t (n INT, s VARCHAR(10))^"},
              {"comando":"INSERT INTO t VALUES (1, ':nome')^"},
              {"comando":"INSERT INTO t VALUES (2, 'b')"}])json");
  EXPECT_TRUE(scripts.ExecuteScriptJson("Loja", commands, ServerType::Controle, false));
  EXPECT_EQ(Rows("SELECT n, s FROM t ORDER BY n", Controle()),
            (MariaDbServer::Rows{{"1", ":nome"}, {"2", "b"}}));
  // A command given in encoded form rather than plain SQL text; the check that follows looks for
  // table u, and this run has progress on.
  const auto base64 = nlohmann::json::parse(R"([{"comando":"Q1JFQVRFIFRBQkxFIHUgKG4gSU5UKQ=="}])");
  EXPECT_TRUE(scripts.ExecuteScriptJson("Loja", base64, ServerType::Controle, true));
  EXPECT_FALSE(Rows("SHOW TABLES LIKE 'u'", Controle()).empty());
}

TEST_F(DatabaseStepsTest, LosingTheServerMidScriptIsAnErrorNotASkip) {
  // The update log is turned on for this run and closed before the lines are checked.
  session.Log().SetLogAtualizacaoAtivo(true);
  const std::string script =
      "CREATE TABLE t (n INT)^INSERT INTO t VALUES (1)^"
      "KILL CONNECTION_ID()^INSERT INTO t VALUES (2)^";
  EXPECT_FALSE(scripts.ExecuteScript("Loja", script, ServerType::Dados, false));
  session.Log().FechaLogAtualizacao();
  // Three lines: the two fixed error lines come first, the third is not checked.
  ASSERT_EQ(ui.lines.size(), 3u);
  EXPECT_EQ(Strings(ui.lines.begin(), ui.lines.begin() + 2), kScriptError);
  // Only the row inserted before the kill remains; a lost connection ends the script as an error,
  // unlike a refused statement, which is skipped.
  EXPECT_EQ(Rows("SELECT n FROM t", Dados()), (MariaDbServer::Rows{{"1"}}));
  // The dead connection is not kept for later calls.
  EXPECT_EQ(connections.Get(ServerType::Dados), nullptr);
}

TEST_F(DatabaseStepsTest, LargeStatementsAndScripts) {
  // big is 1048576 bytes.
  const std::string big(1024 * 1024, 'x');
  EXPECT_TRUE(scripts.ExecuteScript(
      "Loja", "CREATE TABLE t (s LONGTEXT)^INSERT INTO t VALUES ('" + big + "')^",
      ServerType::Dados, false));
  EXPECT_EQ(Rows("SELECT LENGTH(s) FROM t", Dados()), (MariaDbServer::Rows{{"1048576"}}));

  // A script of 50 MB: fifty statements of 1 MB.
  std::string script;
  for (int i = 0; i < 50; ++i)
    script += "INSERT INTO t VALUES ('" + big + "')^\n";
  EXPECT_TRUE(scripts.ExecuteScript("Loja", script, ServerType::Dados, true));
  // One row from the first call plus fifty gives 51 rows of 1048576 bytes, 53477376 in total.
  EXPECT_EQ(Rows("SELECT COUNT(*), SUM(LENGTH(s)) FROM t", Dados()),
            (MariaDbServer::Rows{{"51", std::to_string(51 * 1048576)}}));
}

}  // namespace
