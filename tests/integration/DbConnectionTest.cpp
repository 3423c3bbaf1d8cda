/*
 * Tests db::Connection directly against the MariaDB fixture: results by column name, the session
 * settings applied on connect, several statements in one call, telling a lost connection from a
 * refused statement, connect failures reported as text, and identifier quoting. Each fixture test
 * opens a connection to its own scoped database in SetUp and skips when no server is available.
 */
#include <gtest/gtest.h>

#include "MariaDbServer.h"
#include "db/Connection.h"

namespace {

using testsupport::MariaDbServer;
using testsupport::ScopedDatabase;

// Builds root settings from the fixture's host, port and password; the default empty database
// connects without selecting one, and utf8 is the character set asked for.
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

class DbConnectionTest : public ::testing::Test {
 protected:
  // database_ is emplaced only after the skip check so no database is created without a server;
  // the connection selects it on connect.
  void SetUp() override {
    if (!MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture (scripts/mariadb start)";
    database_.emplace("conexao");
    ASSERT_TRUE(connection.Connect(Fixture(database_->Name()))) << connection.LastError();
  }
  std::optional<ScopedDatabase> database_;
  db::Connection connection;
};

TEST_F(DbConnectionTest, QueriesGiveNamedColumnsAndNulls) {
  ASSERT_TRUE(connection.Execute("CREATE TABLE t (codigo INT, nome VARCHAR(20))"));
  std::uint64_t affected = 0;
  ASSERT_TRUE(connection.Execute("INSERT INTO t VALUES (1, 'ação'), (2, NULL)", &affected));
  EXPECT_EQ(affected, 2u);
  db::ResultSet rows;
  ASSERT_TRUE(connection.Query("SELECT codigo, nome FROM t ORDER BY codigo", rows));
  ASSERT_EQ(rows.Rows().size(), 2u);
  // Column lookup ignores case, so CODIGO finds codigo; a NULL value and an unknown column both
  // give nullopt.
  EXPECT_EQ(rows.Value(0, "CODIGO"), "1");
  EXPECT_EQ(rows.Value(0, "nome"), "ação");
  EXPECT_EQ(rows.Value(1, "nome"), std::nullopt);
  EXPECT_EQ(rows.Value(0, "missing"), std::nullopt);
}

TEST_F(DbConnectionTest, SessionIsReadCommittedWithAutoCommit) {
  db::ResultSet rows;
  // Connect leaves the session at READ-COMMITTED with autocommit on; the client character set only
  // has to start with utf8.
  ASSERT_TRUE(connection.Query("SELECT @@SESSION.tx_isolation AS i, @@autocommit AS a", rows));
  EXPECT_EQ(rows.Value(0, "i"), "READ-COMMITTED");
  EXPECT_EQ(rows.Value(0, "a"), "1");
  ASSERT_TRUE(connection.Query("SELECT @@character_set_client AS c", rows));
  EXPECT_EQ(rows.Value(0, "c").value_or("").rfind("utf8", 0), 0u);
}

TEST_F(DbConnectionTest, SeveralStatementsInOneCallAndTheirResultsAreAllRead) {
  db::ResultSet rows;
  // Three statements in one call; rows holds the first result set, and the rest must still be
  // drained.
  ASSERT_TRUE(connection.Query("SELECT 1 AS a; SELECT 2 AS b; DO 3", rows));
  EXPECT_EQ(rows.Value(0, "a"), "1");
  // The connection is still in step for the next call.
  ASSERT_TRUE(connection.Query("SELECT 4 AS d", rows)) << connection.LastError();
  EXPECT_EQ(rows.Value(0, "d"), "4");
  // An error in a later statement of the same call is reported.
  EXPECT_FALSE(connection.Execute("DO 1; SELECT * FROM nowhere"));
  EXPECT_NE(connection.LastError().find("nowhere"), std::string::npos);
  // A statement the server refuses is not a lost connection, and the link still answers a ping.
  EXPECT_FALSE(connection.ConnectionLost());
  EXPECT_TRUE(connection.Ping());
}

TEST_F(DbConnectionTest, ALostConnectionIsToldApartFromARefusedStatement) {
  db::ResultSet id;
  ASSERT_TRUE(connection.Query("SELECT CONNECTION_ID() AS id", id));
  // The fixture's own connection kills this one by its server id, so the next call finds it gone.
  MariaDbServer::Execute("KILL " + id.Value(0, "id").value_or("0"));
  EXPECT_FALSE(connection.Execute("DO 1"));
  EXPECT_TRUE(connection.ConnectionLost()) << connection.LastErrorCode() << connection.LastError();
  EXPECT_FALSE(connection.Ping());
  // Reconnect restores a working session after the loss.
  ASSERT_TRUE(connection.Reconnect()) << connection.LastError();
  EXPECT_TRUE(connection.Execute("DO 1"));
}

TEST_F(DbConnectionTest, FailuresToConnectAreText) {
  // Bad credentials, nothing listening, and a database that does not exist: in each case the
  // connection stays unconnected, carries an error text and refuses later statements.
  const struct {
    const char* what;
    db::ConnectionSettings settings;
  } cases[] = {
      {"wrong password",
       [] {
         auto s = Fixture();
         s.password = "errada";
         return s;
       }()},
      {"closed port",
       [] {
         auto s = Fixture();
         s.port = 1;
         return s;
       }()},
      {"unknown database",
       [] {
         auto s = Fixture("nao_existe_xyz");
         return s;
       }()},
  };
  for (const auto& c : cases) {
    db::Connection failing;
    EXPECT_FALSE(failing.Connect(c.settings)) << c.what;
    EXPECT_FALSE(failing.Connected()) << c.what;
    EXPECT_NE(failing.LastError(), "") << c.what;
    EXPECT_FALSE(failing.Execute("DO 1")) << c.what;
  }
}

TEST(QuoteIdentifier, BackquotesDoubled) {
  // Each backquote inside the name is doubled and the whole is wrapped in backquotes, so even the
  // third name stays one identifier.
  EXPECT_EQ(db::QuoteIdentifier("shop"), "`shop`");
  EXPECT_EQ(db::QuoteIdentifier("a`b"), "`a``b`");
  EXPECT_EQ(db::QuoteIdentifier("x`; DROP DATABASE y; --"), "`x``; DROP DATABASE y; --`");
}

}  // namespace
