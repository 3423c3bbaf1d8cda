/*
 * Integration tests for the database query layer, run against a live MariaDB fixture, plus pure
 * tests of helpers that parse process lists and folder paths. Each fixture test creates two
 * scratch databases, data and control. It fills them with the audit, sample and definition tables
 * the queries read, and connects one db::Connection to each. ServerQueries is built over both
 * connections and an audit user with id 7 and name "maria", which every written audit row records.
 * The tests cover connection counting and killing, schema lookups, the server date, audited
 * updates, stored SQL with bound company and branch values, report templates, and parameter
 * binding. Each test also checks which failures are thrown and which are swallowed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "MariaDbServer.h"
#include "db/Connection.h"
#include "db/ServerQueries.h"

namespace {

using testsupport::MariaDbServer;
using testsupport::ScopedDatabase;
using Rows = MariaDbServer::Rows;
using Lines = std::vector<std::string>;

// An empty database name leaves no default database selected for the connection.
db::ConnectionSettings Fixture(const std::string& database = "") {
  db::ConnectionSettings settings;
  settings.host = MariaDbServer::Host();
  settings.port = static_cast<unsigned>(MariaDbServer::Port());
  settings.user = "root";
  settings.password = MariaDbServer::Password();
  settings.database = database;
  settings.characterSet = "utf8";
  return settings;
}

// The first column of every row of a result.
std::vector<std::string> FirstColumn(const db::ResultSet& rows) {
  std::vector<std::string> values;
  for (const db::ResultSet::Row& row : rows.Rows())
    values.push_back(row.at(0).value_or("NULL"));
  return values;
}

// The two databases of a profile with the tables these queries read and write.
class ServerQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipped, not failed, when no server is running. databases_ is an optional so the scratch
    // databases are created only after this check.
    if (!MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture (scripts/mariadb start)";
    // kTwo gives the pair of databases that Data() and Control() name.
    databases_.emplace("consultas", ScopedDatabase::Databases::kTwo);
    MariaDbServer::Execute(
        "CREATE TABLE tbl_log (id INT AUTO_INCREMENT PRIMARY KEY, tabela VARCHAR(60), chave INT,"
        " chavesec INT, campo VARCHAR(60), valorantigo TEXT, valornovo TEXT, operacao INT,"
        " codigoformdef INT, nomeformdef VARCHAR(60), usuario INT, usuarionome VARCHAR(60));"
        "CREATE TABLE tbl_logexclusao (id INT AUTO_INCREMENT PRIMARY KEY, tabela VARCHAR(60),"
        " chave INT, chavesec INT, dados TEXT, operacao INT, codigoformdef INT,"
        " nomeformdef VARCHAR(60), usuario INT, usuarionome VARCHAR(60));"
        "CREATE TABLE tbl_x (codigo INT PRIMARY KEY, nome VARCHAR(60), valor INT,"
        " usuarioatu INT DEFAULT 0);"
        "CREATE TABLE tbl_pessoa (codigo INT PRIMARY KEY, nome VARCHAR(60));"
        "CREATE TABLE tbl_venda (codigo INT PRIMARY KEY, empresa INT, filial INT);"
        "INSERT INTO tbl_venda VALUES (1, 5, 1), (2, 5, 3), (3, 6, 3)",
        Data());
    MariaDbServer::Execute(
        "CREATE TABLE sqldef (codigosqldef INT PRIMARY KEY, comandosql TEXT, filtrosql TEXT,"
        " ordemsql TEXT);"
        "CREATE TABLE reportdef (codigoreportdef INT, nomereportdef VARCHAR(60),"
        " comandosql TEXT, filtrosql TEXT, ordemsql TEXT, report LONGBLOB);"
        "CREATE VIEW vreports AS SELECT * FROM reportdef",
        Control());
    ASSERT_TRUE(data_.Connect(Fixture(Data()))) << data_.LastError();
    ASSERT_TRUE(control_.Connect(Fixture(Control()))) << control_.LastError();
  }

  const std::string& Data() const { return databases_->Name(); }
  const std::string& Control() const { return databases_->SecondName(); }

  // The audit records of one key, in the order written.
  Rows LogOf(int chave) {
    return MariaDbServer::Query(
        "SELECT tabela, chave, chavesec, campo, valorantigo, valornovo, operacao, codigoformdef,"
        " nomeformdef, usuario, usuarionome FROM tbl_log WHERE chave = " +
            std::to_string(chave) + " ORDER BY id",
        Data());
  }

  std::optional<ScopedDatabase> databases_;
  db::Connection data_;
  db::Connection control_;
  // Declared before queries_, which holds references to it and to both connections, so all three
  // exist when queries_ is built.
  db::AuditUser user_{7, "maria"};
  db::ServerQueries queries_{data_, control_, user_};
};

TEST_F(ServerQueriesTest, ActiveConnectionsCountsThoseOfTheProfileDatabase) {
  const ScopedDatabase alone("sozinho");
  // The temporary connection of the count is one of them.
  EXPECT_EQ(queries_.ActiveConnections(Fixture(alone.Name())), 1);
  db::Connection first;
  db::Connection second;
  ASSERT_TRUE(first.Connect(Fixture(alone.Name())));
  ASSERT_TRUE(second.Connect(Fixture(alone.Name())));
  EXPECT_EQ(queries_.ActiveConnections(Fixture(alone.Name())), 3);
  second.Disconnect();
  // The server drops a closed connection from its list a moment after the client has gone.
  int count = 0;
  // Polls up to 100 times, 50 ms apart, until the count drops to 2.
  for (int attempt = 0; attempt < 100 && count != 2; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    count = queries_.ActiveConnections(Fixture(alone.Name()));
  }
  EXPECT_EQ(count, 2);
  EXPECT_EQ(queries_.LastMessage(), "");
}

TEST_F(ServerQueriesTest, ActiveConnectionsIsZeroWithoutProfileOrServer) {
  // No profile and a refused login both give 0; the refused one leaves the server's error in
  // LastMessage.
  EXPECT_EQ(queries_.ActiveConnections(std::nullopt), 0);
  db::ConnectionSettings refused = Fixture(Data());
  refused.password = "errada";
  EXPECT_EQ(queries_.ActiveConnections(refused), 0);
  EXPECT_NE(queries_.LastMessage().find("Access denied"), std::string::npos)
      << queries_.LastMessage();
}

TEST(ServerQueriesHosts, OnlyOtherNetworkConnectionsOfTheSameHost) {
  const db::ResultSet processes({"Id", "User", "Host", "db"},
                                {{"10", "root", "127.0.0.3:5000", "shop"},
                                 {"11", "root", "127.0.0.3:5001", std::nullopt},
                                 {"12", "root", "127.0.0.2:5002", "shop"},
                                 {"13", "root", "localhost", "shop"},
                                 {"14", "root", "WS-01:6000", "shop"},
                                 {"15", "system user", "", std::nullopt},
                                 {"16", "root", "127.0.0.33:5003", "shop"},
                                 {"17", "root", "ws-01:6001", "controle"}});
  const struct {
    const char* host;
    std::int64_t own;
    std::vector<std::int64_t> ended;
  } cases[] = {
      {"127.0.0.3", 10, {11}},
      {"127.0.0.3", 99, {10, 11}},
      {"ws-01", 17, {14}},
      // A local socket has no port: its row is never this station's network connection.
      {"localhost", 0, {}},
      {"", 0, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(db::SameHostConnections(processes, c.host, c.own), c.ended) << c.host;
}

db::ConnectionRoute FromAddress(const std::string& address) {
  // A route with only a local address, so the client binds to it and the server sees that host.
  db::ConnectionRoute route;
  route.localAddress = address;
  return route;
}

TEST_F(ServerQueriesTest, KillConnectionEndsOnlyThisStationsOtherConnections) {
  // This station connects from 127.0.0.3, another one from 127.0.0.2.
  db::Connection own;
  db::Connection sibling;
  db::Connection siblingWithoutDatabase;
  db::Connection otherStation;
  const db::ConnectionRoute station = FromAddress("127.0.0.3");
  ASSERT_TRUE(own.Connect(Fixture(Data()), station)) << own.LastError();
  ASSERT_TRUE(sibling.Connect(Fixture(Data()), station)) << sibling.LastError();
  ASSERT_TRUE(siblingWithoutDatabase.Connect(Fixture(), station));
  ASSERT_TRUE(otherStation.Connect(Fixture(Data()), FromAddress("127.0.0.2")))
      << otherStation.LastError();
  // Connects by Unix socket, so the server lists this connection without a port and it must
  // survive the kill.
  db::Connection socket;
  const char* socketPath = std::getenv("ATUALIZADOR_TEST_DB_SOCKET");
  // The socket path comes from the environment; without it the test cannot build the local
  // connection.
  ASSERT_TRUE(socketPath && *socketPath) << "the fixture names its socket";
  db::ConnectionSettings local = Fixture(Data());
  local.host = "localhost";
  local.port = 0;
  db::ConnectionRoute viaSocket;
  viaSocket.unixSocket = socketPath;
  ASSERT_TRUE(socket.Connect(local, viaSocket)) << socket.LastError();

  db::ServerQueries queries(own, control_, user_);
  // Expected effect: sibling and siblingWithoutDatabase share own's host and are ended, even the
  // one with no database. own, the other station and the socket connection are left running.
  queries.KillConnection();

  EXPECT_FALSE(sibling.Execute("DO 1"));
  // The failed statement must be reported as a lost connection, not as an ordinary query error.
  EXPECT_TRUE(sibling.ConnectionLost()) << sibling.LastError();
  EXPECT_FALSE(siblingWithoutDatabase.Execute("DO 1"));
  EXPECT_TRUE(own.Execute("DO 1")) << own.LastError();
  EXPECT_TRUE(otherStation.Execute("DO 1")) << otherStation.LastError();
  EXPECT_TRUE(socket.Execute("DO 1")) << socket.LastError();
}

TEST(ServerQueriesBinFolder, FollowsTheServersSeparator) {
  const struct {
    const char* basedir;
    const char* bin;
  } cases[] = {
      {"/usr/", "/usr/bin/"},
      {"/usr", "/usr/bin/"},
      {"C:\\Program Files\\MariaDB 10.11\\", "C:\\Program Files\\MariaDB 10.11\\bin\\"},
      {"C:\\mysql", "C:\\mysql\\bin\\"},
      {"", "bin/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(db::ServerBinFolder(c.basedir), c.bin) << c.basedir;
}

TEST_F(ServerQueriesTest, MysqlBinPathIsTheServersBinFolder) {
  const std::string basedir = MariaDbServer::Query("SELECT @@basedir").at(0).at(0);
  const std::string bin = queries_.GetMysqlBinPath();
  EXPECT_EQ(bin, db::ServerBinFolder(basedir));
  // The fixture's server runs on this machine.
  EXPECT_TRUE(std::filesystem::is_directory(bin)) << bin;
}

TEST_F(ServerQueriesTest, TableFieldsOfTheGivenConnectionsDatabase) {
  // A table name with a doubled backquote, a semicolon and a blank, to show that names are quoted
  // as identifiers.
  MariaDbServer::Execute("CREATE TABLE `we``ird; x` (`a b` INT, c INT)", Data());
  EXPECT_EQ(queries_.GetTableFields(&data_, "tbl_x"),
            (Lines{"codigo", "nome", "valor", "usuarioatu"}));
  // Run on the data connection, about the control database.
  EXPECT_EQ(queries_.GetTableFields(&control_, "sqldef"),
            (Lines{"codigosqldef", "comandosql", "filtrosql", "ordemsql"}));
  EXPECT_EQ(queries_.GetTableFields(&data_, "we`ird; x"), (Lines{"a b", "c"}));
  EXPECT_TRUE(queries_.GetTableFields(nullptr, "tbl_x").empty());
  EXPECT_TRUE(queries_.GetTableFields(&data_, "").empty());
  // Unlike GetTableIndexes, a missing table or a name with extra SQL throws here. The following
  // query shows tbl_log survived the second attempt.
  EXPECT_THROW(queries_.GetTableFields(&data_, "nao_existe"), db::QueryError);
  EXPECT_THROW(queries_.GetTableFields(&data_, "tbl_x; DROP TABLE tbl_log"), db::QueryError);
  EXPECT_EQ(MariaDbServer::Query("SHOW TABLES LIKE 'tbl_log'", Data()).size(), 1u);
}

TEST_F(ServerQueriesTest, TableIndexesAllOrPrimaryAndNoErrors) {
  MariaDbServer::Execute(
      "CREATE TABLE tbl_item (nome VARCHAR(20), item INT, codigo INT,"
      " PRIMARY KEY (codigo, item), KEY ix_nome (nome))",
      Data());
  // Primary-key columns come first in key order (codigo, item), then the other index column. With
  // true, only the primary key is given.
  EXPECT_EQ(queries_.GetTableIndexes(&data_, "tbl_item", false), (Lines{"codigo", "item", "nome"}));
  EXPECT_EQ(queries_.GetTableIndexes(&data_, "tbl_item", true), (Lines{"codigo", "item"}));
  EXPECT_EQ(queries_.GetTableIndexes(&control_, "sqldef", true), (Lines{"codigosqldef"}));
  // Failures here give an empty list rather than an exception, including for a name carrying extra
  // SQL.
  EXPECT_TRUE(queries_.GetTableIndexes(&data_, "tbl_pessoa` WHERE 1; DROP TABLE tbl_log; --", false)
                  .empty());
  EXPECT_EQ(MariaDbServer::Query("SHOW TABLES LIKE 'tbl_log'", Data()).size(), 1u);
  EXPECT_TRUE(queries_.GetTableIndexes(&data_, "nao_existe", true).empty());
  EXPECT_TRUE(queries_.GetTableIndexes(nullptr, "tbl_item", true).empty());
  EXPECT_TRUE(queries_.GetTableIndexes(&data_, "", true).empty());
}

std::chrono::year_month_day ParseDate(const std::string& iso) {
  // Takes a YYYY-MM-DD text by fixed offsets; there is no validation.
  return std::chrono::year_month_day{std::chrono::year{std::stoi(iso.substr(0, 4))},
                                     std::chrono::month{unsigned(std::stoi(iso.substr(5, 2)))},
                                     std::chrono::day{unsigned(std::stoi(iso.substr(8, 2)))}};
}

TEST_F(ServerQueriesTest, ServerDateOrTheFallbackDate) {
  // The server date is read before and after, so a midnight crossing still passes.
  const auto before = ParseDate(MariaDbServer::Query("SELECT CURRENT_DATE").at(0).at(0));
  const std::chrono::year_month_day date = queries_.GetServerDate();
  const auto after = ParseDate(MariaDbServer::Query("SELECT CURRENT_DATE").at(0).at(0));
  EXPECT_TRUE(date == before || date == after);

  data_.Disconnect();
  using namespace std::chrono;
  // With the data connection gone, the fallback date is returned instead of an exception. 1898
  // days after 1899-12-30 is 1905-03-12, and both forms are checked.
  const year_month_day fallback = queries_.GetServerDate();
  EXPECT_EQ(fallback, year_month_day(sys_days(year{1899} / December / 30) + days{1898}));
  EXPECT_EQ(fallback, year{1905} / March / 12);
}

TEST_F(ServerQueriesTest, UpdateTableWritesTheValueTheUserAndAnAuditWhenItChanged) {
  MariaDbServer::Execute(
      "INSERT INTO tbl_x VALUES (1, 'a', 10, 0), (2, 'b', 20, 0), (3, NULL, 30, 0),"
      " (4, 'd', 40, 0), (5, 'e', 50, 0), (6, 'f', 60, 0)",
      Data());
  // Each case updates one tbl_x row as field 9's key and then checks the row and its audit
  // records. The returned value is true even when the value is unchanged (row 5) and false only
  // when no row has the key (99). An empty string is stored as NULL. An audit row is written only
  // when the stored value actually changes, with operacao 1, codigoformdef 0, an empty nomeformdef
  // and the user 7 / maria.
  const struct {
    const char* name;
    const char* campo;
    int chave;
    db::Value value;
    db::Value old;
    bool changed;
    Rows row;  // nome, valor, usuarioatu afterwards
    Rows log;
  } cases[] = {
      {"text",
       "nome",
       1,
       std::string("novo"),
       std::string("a"),
       true,
       {{"novo", "10", "7"}},
       {{"tbl_x", "1", "9", "nome", "a", "novo", "1", "0", "", "7", "maria"}}},
      {"empty text is NULL, old NULL: no audit",
       "nome",
       3,
       std::string(),
       nullptr,
       true,
       {{"NULL", "30", "7"}},
       {}},
      {"empty text over a value",
       "nome",
       2,
       std::string(),
       std::string("b"),
       true,
       {{"NULL", "20", "7"}},
       {{"tbl_x", "2", "9", "nome", "b", "NULL", "1", "0", "", "7", "maria"}}},
      {"integer",
       "valor",
       4,
       std::int64_t{44},
       std::int64_t{40},
       true,
       {{"d", "44", "7"}},
       {{"tbl_x", "4", "9", "valor", "40", "44", "1", "0", "", "7", "maria"}}},
      {"value as it was: no audit",
       "nome",
       5,
       std::string("e"),
       std::string("e"),
       true,
       {{"e", "50", "7"}},
       {}},
      {"quotes stay in the value",
       "nome",
       6,
       std::string("x'); DROP TABLE tbl_log; --"),
       std::string("f"),
       true,
       {{"x'); DROP TABLE tbl_log; --", "60", "7"}},
       {{"tbl_x", "6", "9", "nome", "f", "x'); DROP TABLE tbl_log; --", "1", "0", "", "7",
         "maria"}}},
      {"no such row", "nome", 99, std::string("z"), std::string("y"), false, {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(queries_.UpdateTable("tbl_x", c.campo, c.chave, 9, c.value, c.old), c.changed)
        << c.name;
    EXPECT_EQ(MariaDbServer::Query("SELECT nome, valor, usuarioatu FROM tbl_x WHERE codigo = " +
                                       std::to_string(c.chave),
                                   Data()),
              c.row)
        << c.name;
    // The audit expectation is checked per key, so one case's log rows cannot show up under
    // another.
    EXPECT_EQ(LogOf(c.chave), c.log) << c.name;
  }
}

TEST_F(ServerQueriesTest, UpdateTableOnTblPessoaSetsNoUsuarioatu) {
  // tbl_pessoa has no such column: the update would fail if it named one.
  MariaDbServer::Execute("INSERT INTO tbl_pessoa VALUES (1, 'p')", Data());
  // Key 1 with chavesec 0; the audit row records that 0 and still carries the fixture's user.
  EXPECT_TRUE(queries_.UpdateTable("tbl_pessoa", "nome", 1, 0, std::string("q"), std::string("p")));
  EXPECT_EQ(MariaDbServer::Query("SELECT nome FROM tbl_pessoa", Data()), (Rows{{"q"}}));
  EXPECT_EQ(LogOf(1),
            (Rows{{"tbl_pessoa", "1", "0", "nome", "p", "q", "1", "0", "", "7", "maria"}}));
}

TEST_F(ServerQueriesTest, UpdateTableNamesAreIdentifiersAndErrorsReachTheCaller) {
  MariaDbServer::Execute("INSERT INTO tbl_x VALUES (1, 'a', 10, 0)", Data());
  // A column name carrying an assignment must be rejected as an identifier, not spliced into the
  // SET clause.
  EXPECT_THROW(
      queries_.UpdateTable("tbl_x", "nome = 'x', valor", 1, 0, std::int64_t{1}, std::string("a")),
      db::QueryError);
  EXPECT_THROW(queries_.UpdateTable("nao_existe", "nome", 1, 0, std::string("x"), std::string("a")),
               db::QueryError);
  // Neither failing call touched the row or its usuarioatu, and no audit row was written.
  EXPECT_EQ(MariaDbServer::Query("SELECT nome, valor, usuarioatu FROM tbl_x", Data()),
            (Rows{{"a", "10", "0"}}));
  EXPECT_TRUE(LogOf(1).empty());
}

TEST_F(ServerQueriesTest, AuditRecordsWithTheirFields) {
  // NULL as the new value must be stored as SQL NULL, and a quote in the old value must survive
  // intact.
  queries_.InsertLog("tbl_x", 5, 6, "nome", std::string("it's"), nullptr, 3, 12, "Cadastro");
  // The access record uses the given user (42, "joão"), not the fixture's. It is written with
  // tabela "login", chave 0 and operacao 2, which is why LogOf(0) finds it.
  queries_.InsertLogAcesso(42, "joão");
  queries_.InsertLogExclusao("tbl_x", 8, 9, "codigo=8;nome='z'", 4, 13, "Exclusão");
  EXPECT_EQ(
      LogOf(5),
      (Rows{{"tbl_x", "5", "6", "nome", "it's", "NULL", "3", "12", "Cadastro", "7", "maria"}}));
  EXPECT_EQ(LogOf(0),
            (Rows{{"login", "0", "0", "NULL", "NULL", "NULL", "2", "0", "NULL", "42", "joão"}}));
  EXPECT_EQ(MariaDbServer::Query("SELECT tabela, chave, chavesec, dados, operacao, codigoformdef,"
                                 " nomeformdef, usuario, usuarionome FROM tbl_logexclusao",
                                 Data()),
            (Rows{{"tbl_x", "8", "9", "codigo=8;nome='z'", "4", "13", "Exclusão", "7", "maria"}}));
}

TEST_F(ServerQueriesTest, FailuresReachTheCallerOrAreSwallowedByOperation) {
  // Drops the audit tables and the SQL and report definitions so each call fails on a missing
  // table.
  MariaDbServer::Execute("DROP TABLE tbl_log, tbl_logexclusao", Data());
  MariaDbServer::Execute("DROP TABLE sqldef; DROP VIEW vreports", Control());
  db::Report report;
  // InsertLog and InsertLogAcesso swallow the failure. InsertLogExclusao, GetSQL and GetReport
  // pass it to the caller.
  EXPECT_NO_THROW(queries_.InsertLog("tbl_x", 1, 0, "nome", nullptr, nullptr, 1, 0, ""));
  EXPECT_NO_THROW(queries_.InsertLogAcesso(1, "maria"));
  EXPECT_THROW(queries_.InsertLogExclusao("tbl_x", 1, 0, "", 4, 0, ""), db::QueryError);
  EXPECT_THROW(queries_.GetSQL(1, "", 0, 0), db::QueryError);
  EXPECT_THROW(queries_.GetReport("Vendas", 1, report), db::QueryError);
  // The connection stays usable after a swallowed failure.
  EXPECT_TRUE(data_.Execute("DO 1")) << data_.LastError();

  data_.Disconnect();
  // With the data connection closed these calls throw, including GetTableFields on the control
  // connection, while GetTableIndexes still gives an empty list.
  EXPECT_THROW(queries_.KillConnection(), db::QueryError);
  EXPECT_THROW(queries_.GetMysqlBinPath(), db::QueryError);
  EXPECT_THROW(queries_.GetTableFields(&control_, "sqldef"), db::QueryError);
  EXPECT_TRUE(queries_.GetTableIndexes(&control_, "sqldef", false).empty());
  EXPECT_THROW(queries_.UpdateTable("tbl_x", "nome", 1, 0, nullptr, nullptr), db::QueryError);
}

class ServerQueriesSqlTest : public ServerQueriesTest {
 protected:
  void SetUp() override {
    ServerQueriesTest::SetUp();
    // The base SetUp may have skipped the test; without this return the inserts would run with no
    // server.
    if (IsSkipped()) return;
    // Definition 1 holds an escaped CR LF, which the server stores as a real line break, so its
    // command yields two lines. Definition 3 has an empty command.
    MariaDbServer::Execute(
        "INSERT INTO sqldef VALUES"
        " (1, 'select codigo from tbl_venda\\r\\nwhere empresa = :empresa', '', 'order by codigo'),"
        " (2, 'select codigo from tbl_venda', 'where filial = :ESTAB and empresa = :Empresa',"
        "  'order by codigo desc'),"
        " (3, '', 'where 1', 'order by 1')",
        Control());
    // Captures error boxes so tests can check which lookups report a missing definition.
    queries_.errorBox = [this](const std::string& text) { boxes_.push_back(text); };
  }

  // The codes the statement finds when run with its bound values.
  std::vector<std::string> Run(const db::BoundSql& sql) {
    db::ResultSet rows;
    // Runs the built text with its parameters on the data connection, proving that the markers
    // became working placeholders.
    EXPECT_TRUE(data_.Query(sql.Text(), sql.params, rows)) << data_.LastError() << sql.Text();
    return FirstColumn(rows);
  }

  std::vector<std::string> boxes_;
};

TEST_F(ServerQueriesSqlTest, CompanyAndBranchAreBoundValues) {
  const struct {
    const char* name;
    int number;
    const char* filtro;
    int empresa;
    int filial;
    Lines lines;
    std::vector<db::Value> params;
    // Each marker, such as :empresa, :ESTAB or :Empresa and matched regardless of case, becomes "
    // ? " with a blank on each side. Its value is appended to params in the order the markers
    // appear. The caller's filter is added as " AND ..." after a stored filter. When company and
    // branch are both 0, the markers stay as text and no values are bound.
    std::vector<std::string> found;
  } cases[] = {
      {"company with blanks around its marker",
       1,
       "",
       5,
       0,
       {"select codigo from tbl_venda", "where empresa =  ? ", "order by codigo"},
       {std::int64_t{5}},
       {"1", "2"}},
      {"branch and company in any case, in the order they stand, then the caller's filter",
       2,
       "codigo > 1",
       5,
       3,
       {"select codigo from tbl_venda", "where filial =  ?  and empresa =  ? ", " AND codigo > 1",
        "order by codigo desc"},
       {std::int64_t{3}, std::int64_t{5}},
       {"2"}},
      {"no company or branch leaves the markers",
       2,
       "",
       0,
       0,
       {"select codigo from tbl_venda", "where filial = :ESTAB and empresa = :Empresa",
        "order by codigo desc"},
       {},
       {}},
  };
  for (const auto& c : cases) {
    const db::BoundSql sql = queries_.GetSQL(c.number, c.filtro, c.empresa, c.filial);
    EXPECT_EQ(sql.lines, c.lines) << c.name;
    EXPECT_EQ(sql.params, c.params) << c.name;
    if (!c.found.empty()) {
      // The case that leaves markers unbound is not run, since its text still holds the raw
      // markers.
      EXPECT_EQ(Run(sql), c.found) << c.name;
    }
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(ServerQueriesSqlTest, CallersFilterOpensTheWhereWithoutAStoredFilter) {
  MariaDbServer::Execute("INSERT INTO sqldef VALUES (4, 'select codigo from tbl_venda', '', '')",
                         Control());
  const db::BoundSql sql = queries_.GetSQL(4, "empresa = 6", 0, 0);
  // With no stored filter, the caller's filter becomes its own "WHERE ..." line, and an empty
  // order adds no line.
  EXPECT_EQ(sql.lines, (Lines{"select codigo from tbl_venda", "WHERE empresa = 6"}));
  EXPECT_EQ(Run(sql), (std::vector<std::string>{"3"}));
}

TEST_F(ServerQueriesSqlTest, MissingOrEmptyDefinitionGivesNothing) {
  // An empty stored command gives no lines and no error box; only a missing number reports one.
  EXPECT_TRUE(queries_.GetSQL(3, "", 5, 3).lines.empty());
  EXPECT_TRUE(boxes_.empty());
  const db::BoundSql missing = queries_.GetSQL(99, "codigo > 1", 5, 3);
  EXPECT_TRUE(missing.lines.empty());
  EXPECT_TRUE(missing.params.empty());
  EXPECT_EQ(boxes_, (Lines{"Consulta: [99] Não localizada."}));
}

TEST_F(ServerQueriesSqlTest, SixArgumentFormGivesThePartsAndTheStoredFilterOnce) {
  db::SqlDefParts parts;
  const db::BoundSql sql = queries_.GetSQL(2, "codigo > 1", 5, 3, parts);
  // The six-argument form builds the same lines as the five-argument one. It also fills parts with
  // the command, the bound stored filter (without the caller's filter) and the order.
  EXPECT_EQ(sql.lines, queries_.GetSQL(2, "codigo > 1", 5, 3).lines);
  EXPECT_EQ(Run(sql), (std::vector<std::string>{"2"}));
  EXPECT_EQ(parts.comandoSql, "select codigo from tbl_venda");
  EXPECT_EQ(parts.filtro.lines, (Lines{"where filial =  ?  and empresa =  ? "}));
  EXPECT_EQ(parts.filtro.params, (std::vector<db::Value>{std::int64_t{3}, std::int64_t{5}}));
  EXPECT_EQ(parts.ordem, "order by codigo desc");

  // The parts make the same statement without the caller's filter.
  db::BoundSql joined = parts.filtro;
  joined.lines.insert(joined.lines.begin(), parts.comandoSql);
  joined.lines.push_back(parts.ordem);
  EXPECT_EQ(Run(joined), (std::vector<std::string>{"2"}));

  // A missing definition clears parts from the previous call and, as the fixture's errorBox shows,
  // opens no box here.
  EXPECT_TRUE(queries_.GetSQL(99, "", 5, 3, parts).lines.empty());
  EXPECT_EQ(parts.comandoSql, "");
  EXPECT_TRUE(parts.filtro.lines.empty());
  EXPECT_EQ(parts.ordem, "");
  EXPECT_TRUE(boxes_.empty());
}

// Every byte value, in a template of a few MiB.
std::string BinaryTemplate() {
  // 3 MiB plus 17 bytes, so the size is not a round multiple. Since 131 is odd, i * 131 runs
  // through all 256 values in each block of 256 positions. The block number times 7 shifts the
  // block, for example i = 256 gives 7, not 0.
  std::string bytes(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>((i * 131 + i / 256 * 7) & 0xFF);
  return bytes;
}

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    // High nibble first in upper-case digits, for example byte 0x0A becomes "0A", as the X'...'
    // literal needs.
    hex += kDigits[static_cast<unsigned char>(ch) >> 4];
    hex += kDigits[static_cast<unsigned char>(ch) & 0xF];
  }
  return hex;
}

TEST_F(ServerQueriesTest, ReportTemplateComesBackByteForByte) {
  const std::string bytes = BinaryTemplate();
  ASSERT_TRUE(control_.Execute(
      "INSERT INTO reportdef VALUES (1, 'Vendas', 'select * from tbl_venda', 'where 1',"
      " 'order by codigo', X'" +
      Hex(bytes) +
      "'), (2, 'Vendas', 'x', 'y', 'z', NULL),"
      " (1, 'Outro', 'a', 'b', 'c', X'00FF')"))
      << control_.LastError();
  // Checks the stored length first, so a truncated insert is told apart from a truncated read.
  ASSERT_EQ(MariaDbServer::Query("SELECT LENGTH(report) FROM reportdef WHERE nomereportdef ="
                                 " 'Vendas' AND codigoreportdef = 1",
                                 Control()),
            (Rows{{std::to_string(bytes.size())}}));

  db::Report report;
  ASSERT_TRUE(queries_.GetReport("Vendas", 1, report));
  EXPECT_EQ(report.report.size(), bytes.size());
  // Compared with == rather than EXPECT_EQ so a mismatch does not print megabytes of data.
  EXPECT_TRUE(report.report == bytes);
  EXPECT_EQ(report.comando, "select * from tbl_venda");
  EXPECT_EQ(report.where, "where 1");
  EXPECT_EQ(report.ordem, "order by codigo");

  ASSERT_TRUE(queries_.GetReport("Outro", 1, report));
  // A two-byte template holding a NUL, so the read must not stop at the first zero byte.
  EXPECT_EQ(report.report, std::string("\0\xFF", 2));
}

TEST_F(ServerQueriesTest, NoReportClearsTheOutputs) {
  MariaDbServer::Execute(
      "INSERT INTO reportdef VALUES (2, 'Vendas', 'x', 'y', 'z', NULL),"
      " (1, 'Vendas', 'a', 'b', 'c', X'01')",
      Control());
  // Index 2 has a row but a NULL template. The other cases match no row, and the quote-bearing
  // name must be matched as a value, not as SQL.
  const struct {
    const char* name;
    int index;
  } cases[] = {
      {"Vendas", 2},  // no template
      {"Vendas", 3}, {"", 1}, {"Vendas", 0}, {"Vendas", -1}, {"Vendas' OR '1' = '1", 1},
  };
  for (const auto& c : cases) {
    // Every output starts as "old" so the checks prove each field was cleared on failure.
    db::Report report{"old", "old", "old", "old"};
    EXPECT_FALSE(queries_.GetReport(c.name, c.index, report)) << c.name << c.index;
    EXPECT_EQ(report.report, "");
    EXPECT_EQ(report.comando, "");
    EXPECT_EQ(report.where, "");
    EXPECT_EQ(report.ordem, "");
  }
}

TEST_F(ServerQueriesTest, BoundValuesOfEveryKindRoundTrip) {
  db::ResultSet rows;
  const std::string quote = "a'b\"c\\d`e";
  ASSERT_TRUE(data_.Query(
      "SELECT ? AS n, ? AS i, ? AS d, ? AS t, ? AS long_text",
      {nullptr, std::int64_t{-9007199254740993}, 2.5, quote, std::string(1000, 'x')}, rows))
      << data_.LastError();
  EXPECT_EQ(rows.Value(0, "n"), std::nullopt);
  EXPECT_EQ(rows.Value(0, "i"), "-9007199254740993");
  EXPECT_EQ(rows.Value(0, "d"), "2.5");
  EXPECT_EQ(rows.Value(0, "t"), quote);
  EXPECT_EQ(rows.Value(0, "long_text"), std::string(1000, 'x'));
  ASSERT_TRUE(data_.Query("SELECT CURRENT_DATE AS d, 7 AS n FROM DUAL WHERE ? = 1",
                          {std::int64_t{1}}, rows));
  EXPECT_EQ(rows.Value(0, "d").value_or("").size(), 10u);
  EXPECT_EQ(rows.Value(0, "n"), "7");

  // A placeholder with no bound value must fail and set LastError.
  EXPECT_FALSE(data_.Query("SELECT ?", {}, rows));
  EXPECT_NE(data_.LastError(), "");
  EXPECT_FALSE(data_.Query("SELECT * FROM nao_existe WHERE ? = 1", {std::int64_t{1}}, rows));
  EXPECT_NE(data_.LastError().find("nao_existe"), std::string::npos);
  std::uint64_t affected = 0;
  ASSERT_TRUE(data_.Execute("INSERT INTO tbl_pessoa VALUES (?, ?), (?, ?)",
                            {std::int64_t{1}, std::string("a"), std::int64_t{2}, nullptr},
                            &affected));
  EXPECT_EQ(affected, 2u);
  EXPECT_EQ(MariaDbServer::Query("SELECT codigo, nome FROM tbl_pessoa ORDER BY codigo", Data()),
            (Rows{{"1", "a"}, {"2", "NULL"}}));
}

}  // namespace
