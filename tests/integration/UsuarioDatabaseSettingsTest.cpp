/*
 * Integration tests, run against a live MariaDB fixture, for the data-module side of a session.
 * They cover the per-user rights read from tbl_usuario in the profile's data database, and the
 * error raised when that read has no connection or no table. They also check the ERP user code and
 * name that ConnectionDM writes into audited updates. SetUp builds fresh scoped databases and an
 * INI profile, so InitConfig must run before Connect opens the data module, and Usuario() reads go
 * through the connection open at the time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "FakeClock.h"
#include "MariaDbServer.h"
#include "RecordingUi.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "config/Config.h"
#include "db/ConnectionDM.h"
#include "session/Session.h"

namespace {

using testsupport::MariaDbServer;
using testsupport::ScopedDatabase;
using Rows = MariaDbServer::Rows;

// A session on the profile "Loja", whose data database holds the ERP's users; the user's
// settings in a home of their own.
class UsuarioDatabaseSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the server none of the remaining steps can run, so the whole fixture is skipped
    // rather than failed.
    if (!MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture (scripts/mariadb start)";
    // The fake clock starts at the real current time and is later handed to OpenConnectionDM by
    // Connect.
    clock.Set(std::chrono::system_clock::now());
    // Name() becomes the profile's Alias and SecondName() its ControleAlias in the INI written
    // below.
    databases.emplace("usuario", ScopedDatabase::Databases::kTwo);
    testsupport::SeedInstallation(databases->Name(), "42", "1.2.5.0");
    // The rights columns are nullable SMALLINT so the cases can hold 1, 0, NULL and the other
    // value 2; only user 4 has both set to 1.
    MariaDbServer::Execute(
        "CREATE TABLE tbl_usuario (codigo INT PRIMARY KEY, nome VARCHAR(40),"
        " bloqueia_copia_grid SMALLINT NULL, exibe_historico_venda SMALLINT NULL);"
        "INSERT INTO tbl_usuario VALUES (1, 'ana', 1, 0), (2, 'bia', NULL, 1),"
        " (3, 'caio', 2, NULL), (4, 'davi', 1, 1)",
        databases->Name());
    // The INI uses CRLF line ends and puts the fixture server's host and port under the [Loja]
    // section that Connect opens by name.
    testsupport::WriteFile(folder.Path() + "Quorvel.ini",
                           "[Sistema]\r\nServer=https://127.0.0.1:1/api/V1/\r\n[Loja]\r\n"
                           "Servidor=" +
                               MariaDbServer::Host() +
                               "\r\nPorta=" + std::to_string(MariaDbServer::Port()) +
                               "\r\nAlias=" + databases->Name() +
                               "\r\nControleAlias=" + databases->SecondName() + "\r\n");
    // An ASSERT in SetUp ends the test at once if the configuration cannot be loaded.
    ASSERT_TRUE(session.InitConfig(folder.Path(), true, ui));
  }

  config::UserSettings& Usuario() { return session.Config()->Usuario(); }
  void Connect() {
    // The returned reference is only checked here; tests that need the module fetch it again
    // through session.ConnectionDM().
    const db::ConnectionDM& dm = session.OpenConnectionDM(ui, std::string("Loja"), clock);
    ASSERT_TRUE(dm.IsConnected()) << dm.LastMessage();
  }

  // Dropped after the session has let go of it.
  std::optional<ScopedDatabase> databases;
  testsupport::TempDir folder;
  testsupport::TempDir home;
  // Members are built in declaration order, so home already exists when its path is exported as
  // XDG_CONFIG_HOME.
  testsupport::ScopedEnv xdg{"XDG_CONFIG_HOME", home.Path()};
  testsupport::FakeClock clock;
  testsupport::RecordingUi ui;
  session::Session session;
};

TEST_F(UsuarioDatabaseSettingsTest, RightsOfTheStoredUserComeFromTheDataDatabase) {
  Connect();
  // Only a stored 1 reads as true: user 3's value 2 and user 2's NULL both give false, and code 9,
  // which has no row, gives false for both rights rather than an error.
  const struct {
    int codigo;
    bool bloqueia;
    bool exibe;
  } cases[] = {
      {1, true, false}, {2, false, true}, {3, false, false}, {4, true, true}, {9, false, false},
  };
  for (const auto& c : cases) {
    // The same settings object is pointed at each code in turn, so the expectations only hold if
    // every read follows the current code.
    Usuario().SetUsuarioCodigo(c.codigo);
    EXPECT_EQ(Usuario().BloqueiaCopiaGrid(), c.bloqueia) << c.codigo;
    EXPECT_EQ(Usuario().ExibeHistoricoVenda(), c.exibe) << c.codigo;
  }
}

TEST_F(UsuarioDatabaseSettingsTest, WithoutTheDataConnectionOrTheTableTheReadRaises) {
  try {
    // Before Connect no data module is open, and the message must equal the exported
    // kSemConexaoDados text exactly.
    Usuario().BloqueiaCopiaGrid();
    ADD_FAILURE() << "read without a data module";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), config::kSemConexaoDados);
  }

  Connect();
  // The table is dropped behind the open session, so the next read must surface the server's
  // error, whose text names the missing table.
  MariaDbServer::Execute("DROP TABLE tbl_usuario", databases->Name());
  try {
    Usuario().ExibeHistoricoVenda();
    ADD_FAILURE() << "read a table that is gone";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("tbl_usuario"), std::string::npos) << e.what();
  }

  // Once the data module is closed, reads raise again; only the exception type is checked here.
  session.CloseConnectionDM();
  EXPECT_THROW(Usuario().ExibeHistoricoVenda(), std::runtime_error);
}

// The ERP user a caller names on the data module is the one its audit records and
// "usuarioatu" carry, also when the server queries were made before it was named.
TEST_F(UsuarioDatabaseSettingsTest, AuditUserSetOnTheDataModuleReachesTheAuditRows) {
  MariaDbServer::Execute(
      "CREATE TABLE tbl_log (id INT AUTO_INCREMENT PRIMARY KEY, tabela VARCHAR(60), chave INT,"
      " chavesec INT, campo VARCHAR(60), valorantigo TEXT, valornovo TEXT, operacao INT,"
      " codigoformdef INT, nomeformdef VARCHAR(60), usuario INT, usuarionome VARCHAR(60));"
      "CREATE TABLE tbl_logexclusao (id INT AUTO_INCREMENT PRIMARY KEY, tabela VARCHAR(60),"
      " chave INT, chavesec INT, dados TEXT, operacao INT, codigoformdef INT,"
      " nomeformdef VARCHAR(60), usuario INT, usuarionome VARCHAR(60));"
      "CREATE TABLE tbl_produto (codigo INT PRIMARY KEY, nome VARCHAR(40), usuarioatu INT);"
      "INSERT INTO tbl_produto VALUES (1, 'inicial', NULL)",
      databases->Name());
  Connect();
  db::ConnectionDM& dm = *session.ConnectionDM();
  // A freshly opened data module has no audit user: code 0 and an empty name.
  EXPECT_EQ(dm.UsuarioCodigo(), 0);
  EXPECT_EQ(dm.UsuarioNome(), "");
  // The queries object is fetched once, before any user is named, and reused for both cases.
  db::ServerQueries& queries = dm.Queries();

  const struct {
    std::int64_t codigo;
    const char* nome;
    const char* valor;
  } cases[] = {{7, "maria", "caneta"}, {12, "joao", "lapis"}};
  std::string anterior = "inicial";
  for (const auto& c : cases) {
    dm.SetUsuarioCodigo(c.codigo);
    dm.SetUsuarioNome(c.nome);
    EXPECT_EQ(dm.UsuarioCodigo(), c.codigo);
    EXPECT_EQ(dm.UsuarioNome(), c.nome);
    // Arguments are table, field, key 1, secondary key 0, then new and old value; anterior carries
    // the previous case's value so the old value matches the row.
    ASSERT_TRUE(queries.UpdateTable("tbl_produto", "nome", 1, 0, std::string(c.valor), anterior));
    anterior = c.valor;
    // usuarioatu must be the code named just before this update: 7 after the first case, 12 after
    // the second.
    EXPECT_EQ(MariaDbServer::Query("SELECT usuarioatu FROM tbl_produto", databases->Name()),
              (Rows{{std::to_string(c.codigo)}}));
    queries.InsertLogExclusao("tbl_produto", 1, 0, c.valor, 3, 0, "");
  }
  // Each UpdateTable left one tbl_log row and each InsertLogExclusao one tbl_logexclusao row, in
  // case order, each with the code and name current when it ran.
  EXPECT_EQ(MariaDbServer::Query("SELECT valornovo, usuario, usuarionome FROM tbl_log ORDER BY id",
                                 databases->Name()),
            (Rows{{"caneta", "7", "maria"}, {"lapis", "12", "joao"}}));
  EXPECT_EQ(MariaDbServer::Query("SELECT dados, usuario, usuarionome FROM tbl_logexclusao"
                                 " ORDER BY id",
                                 databases->Name()),
            (Rows{{"caneta", "7", "maria"}, {"lapis", "12", "joao"}}));
}

}  // namespace
