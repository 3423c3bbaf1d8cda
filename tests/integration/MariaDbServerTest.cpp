/*
 * Tests for the test-support MariaDbServer helper. Tests that need a live server use a fixture
 * that skips them when none is announced. They check the connection, that text round-trips
 * exactly, that scoped databases are dropped, that failing SQL throws the server's message and
 * that a wrong password is refused. The settings tests need no server and change environment
 * variables through ScopedEnv, which restores them when its scope ends.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "MariaDbServer.h"
#include "ScopedEnv.h"

namespace {

using testsupport::MariaDbServer;
using testsupport::ScopedDatabase;
using testsupport::ScopedEnv;
using Rows = MariaDbServer::Rows;

// True when information_schema lists a schema with exactly this name.
bool Exists(const std::string& database) {
  return !MariaDbServer::Query(
              "SELECT SCHEMA_NAME FROM information_schema.SCHEMATA "
              "WHERE SCHEMA_NAME = '" +
              database + "'")
              .empty();
}

class MariaDbServerTest : public ::testing::Test {
 protected:
  // Calling GTEST_SKIP in SetUp skips the test body, so a machine with no server reports skips
  // instead of failures.
  void SetUp() override {
    if (!MariaDbServer::Available()) {
      GTEST_SKIP() << "no test database server: run scripts/mariadb start DIR and source "
                      "DIR/env (scripts/test does both)";
    }
  }
};

TEST_F(MariaDbServerTest, AnswersOverTcpOnLoopbackWithThePassword) {
  // One row must show a loopback address, the helper's port, the root user over TCP and a utf8mb4
  // server charset.
  EXPECT_EQ(MariaDbServer::Query("SELECT 1, @@port, @@bind_address, CURRENT_USER(), "
                                 "@@character_set_server"),
            (Rows{{"1", std::to_string(MariaDbServer::Port()), "127.0.0.1", "root@127.0.0.1",
                   "utf8mb4"}}));
}

TEST_F(MariaDbServerTest, QueryReturnsEachRowAndColumnAsStored) {
  struct Case {
    std::string literal;  // as written in SQL
    std::string stored;
    int characters;
  };
  // The count is in characters, not bytes. For example, "com", a tab and "tabulação" make 3 + 1 +
  // 9 = 13, and the emoji counts as one character in "Olá 😀" for a total of 5.
  const std::vector<Case> cases = {
      {"'simples'", "simples", 7},
      {"''", "", 0},
      {"'com\\ttabulação'", "com\ttabulação", 13},
      {"'duas\\nlinhas'", "duas\nlinhas", 11},
      {"'barra \\\\ invertida'", "barra \\ invertida", 17},
      {"'Atualização'", "Atualização", 11},
      {"'Olá 😀'", "Olá 😀", 5},
  };
  // Left to the locale, the client would talk latin1 under C and utf8mb3 under C.UTF-8; the text
  // must arrive intact either way.
  ScopedEnv locale("LC_ALL", "C");
  // Each ScopedDatabase gets its own name, so tests do not share tables.
  ScopedDatabase db("query");
  MariaDbServer::Execute("CREATE TABLE t (id INT PRIMARY KEY, texto VARCHAR(50))", db.Name());
  Rows expected;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    MariaDbServer::Execute(
        "INSERT INTO t VALUES (" + std::to_string(i) + ", " + cases[i].literal + ")", db.Name());
    // The query returns every column as text, including the id and the length.
    expected.push_back({std::to_string(i), cases[i].stored, std::to_string(cases[i].characters)});
  }
  EXPECT_EQ(
      MariaDbServer::Query("SELECT id, texto, CHAR_LENGTH(texto) FROM t ORDER BY id", db.Name()),
      expected);
}

TEST_F(MariaDbServerTest, ScopedDatabaseIsDroppedWithItsScope) {
  std::string name;
  {
    ScopedDatabase db("scope");
    name = db.Name();
    EXPECT_TRUE(Exists(name));
    // A single-database scope has no second name.
    EXPECT_TRUE(db.SecondName().empty());
    // Execute accepts several statements separated by semicolons.
    MariaDbServer::Execute("CREATE TABLE t (x INT); INSERT INTO t VALUES (1)", name);
  }
  EXPECT_FALSE(Exists(name));
}

TEST_F(MariaDbServerTest, ASecondDatabaseComesAndGoesWithTheFirst) {
  std::string first;
  std::string second;
  {
    ScopedDatabase db("pair", ScopedDatabase::Databases::kTwo);
    first = db.Name();
    second = db.SecondName();
    EXPECT_NE(first, second);
    EXPECT_TRUE(Exists(first));
    EXPECT_TRUE(Exists(second));
  }
  EXPECT_FALSE(Exists(first));
  EXPECT_FALSE(Exists(second));
}

TEST_F(MariaDbServerTest, TwoScopedDatabasesGetDifferentNames) {
  ScopedDatabase a("same");
  ScopedDatabase b("same");
  // The same prefix still gives two different names, and both databases exist at once.
  EXPECT_NE(a.Name(), b.Name());
  EXPECT_TRUE(Exists(a.Name()));
  EXPECT_TRUE(Exists(b.Name()));
}

TEST_F(MariaDbServerTest, AFailingStatementThrowsTheServersMessage) {
  ScopedDatabase db("failure");
  struct Case {
    std::string sql;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"SELECT * FROM nao_existe", "Table '" + db.Name() + ".nao_existe' doesn't exist"},
      {"SELEC 1", "You have an error in your SQL syntax"},
      {"CREATE DATABASE " + db.Name(), "Can't create database '" + db.Name() + "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // Each statement is tried through both Execute and Query, and both must throw the server's
    // message.
    for (const bool query : {false, true}) {
      try {
        if (query) {
          MariaDbServer::Query(c.sql, db.Name());
        } else {
          MariaDbServer::Execute(c.sql, db.Name());
        }
        // This is reached only if neither call threw.
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      }
    }
  }
}

TEST_F(MariaDbServerTest, AWrongPasswordIsRefused) {
  struct Case {
    std::string name;
    std::string password;
    bool admitted;
  };
  const std::vector<Case> cases = {
      {"right", MariaDbServer::Password(), true},
      {"wrong", MariaDbServer::Password() + "x", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty database argument runs the client without selecting a database.
    const auto r = MariaDbServer::RunClient("SELECT 1", "", c.password);
    if (c.admitted) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(r.out, "1\n");
    } else {
      EXPECT_NE(r.exitCode, 0);
      EXPECT_EQ(r.out, "");
      // A refused login must print nothing to standard output and must name the user and host in
      // its error.
      EXPECT_NE(r.err.find("Access denied for user 'root'@'127.0.0.1'"), std::string::npos)
          << r.err;
    }
  }
}

// Those below need no server.

TEST(MariaDbServerSettingsTest, PasswordIsTheUpdatersOne) {
  struct Case {
    std::optional<std::string> variable;
    std::string password;
  };
  // An unset variable and an empty variable both fall back to the built-in password. Only a
  // non-empty value overrides it.
  const std::vector<Case> cases = {
      {std::nullopt, "Qv#Velmora2019"},
      {"", "Qv#Velmora2019"},
      {"outra#senha", "outra#senha"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable.value_or("(unset)"));
    ScopedEnv password("ATUALIZADOR_DB_PASSWORD", c.variable);
    EXPECT_EQ(MariaDbServer::Password(), c.password);
  }
}

TEST(MariaDbServerSettingsTest, OnlyAbsentVariablesMakeTheServerUnavailable) {
  struct Case {
    std::optional<std::string> host;
    std::optional<std::string> port;
    bool available;
  };
  // Either variable alone is enough for Available to return true. Only when both are unset is the
  // server unavailable.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, false},
      {"127.0.0.1", "3307", true},
      {"127.0.0.1", std::nullopt, true},
      {std::nullopt, "3307", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host.value_or("(unset)") + " " + c.port.value_or("(unset)"));
    ScopedEnv host("ATUALIZADOR_TEST_DB_HOST", c.host);
    ScopedEnv port("ATUALIZADOR_TEST_DB_PORT", c.port);
    EXPECT_EQ(MariaDbServer::Available(), c.available);
  }
}

TEST(MariaDbServerSettingsTest, AnAnnouncedServerWithoutAPortFailsInsteadOfSkipping) {
  // With a host announced, tests go ahead, so a missing port has to fail loudly instead of causing
  // a skip.
  ScopedEnv host("ATUALIZADOR_TEST_DB_HOST", "127.0.0.1");
  ScopedEnv port("ATUALIZADOR_TEST_DB_PORT", std::nullopt);
  EXPECT_THROW(MariaDbServer::Execute("SELECT 1"), std::runtime_error);
}

TEST(MariaDbServerSettingsTest, UniqueNamesAreSafeLowerCaseAndNeverRepeat) {
  struct Case {
    std::string prefix;
    std::string start;
  };
  // The prefix is lower-cased and every byte outside a-z and 0-9 becomes '_'. "ação" keeps 'a',
  // turns the two bytes of each accented letter into four underscores, keeps 'o', then gains the
  // separator. An empty prefix becomes "db", and an 80-character prefix is cut to 30 characters.
  const std::vector<Case> cases = {
      {"Atualizador", "atualizador_"},
      {"Loja 2-Centro", "loja_2_centro_"},
      {"ação", "a____o_"},
      {"", "db_"},
      {std::string(80, 'x'), std::string(30, 'x')},
  };
  // Every name must contain the process id between underscores, so runs in separate processes
  // cannot collide.
  const std::string pid = "_" + std::to_string(getpid()) + "_";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    const std::string first = MariaDbServer::UniqueName(c.prefix);
    const std::string second = MariaDbServer::UniqueName(c.prefix);
    EXPECT_NE(first, second);
    for (const std::string& name : {first, second}) {
      EXPECT_EQ(name.rfind(c.start, 0), 0u) << name;
      EXPECT_NE(name.find(pid), std::string::npos) << name;
      // 64 characters is MariaDB's limit on identifier length.
      EXPECT_LE(name.size(), 64u) << name;
      EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), std::string::npos)
          << name;
    }
  }
}

}  // namespace
