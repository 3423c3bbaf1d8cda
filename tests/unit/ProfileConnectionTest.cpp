/*
 * Checks which client library path a connection built from the "Loja" profile of Quorvel.ini
 * receives. Connections come either from db::ProfileConnection, for the data module, or from
 * dbupdate::ProfileSettings, for the update run. Each test writes the ini into a temporary
 * installation folder, loads it through config::Config, and compares only the clientLibrary field.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "config/Config.h"
#include "db/ProfileConnection.h"
#include "dbupdate/DatabaseConnections.h"

namespace {

using dbupdate::ServerType;
using testsupport::WriteFile;

// A profile naming every client library key, each with its own file.
class ProfileClientLibraryTest : public ::testing::Test {
 protected:
  void Write(const std::string& profile) {
    // The ini is written with CRLF line ends, and an empty [Sistema] section comes before [Loja],
    // whose keys are appended.
    WriteFile(install.Path() + "Quorvel.ini", "[Sistema]\r\n[Loja]\r\n" + profile);
  }

  testsupport::TempDir install;
  testsupport::TempDir home;
  // Declared after home so that home's path exists when XDG_CONFIG_HOME is pointed at it for the
  // fixture's lifetime.
  testsupport::ScopedEnv xdg{"XDG_CONFIG_HOME", home.Path()};
};

using Settings = std::function<db::ConnectionSettings(config::Config&)>;

db::ConnectionSettings Profile(config::Config& config, db::ProfileDatabase database) {
  return db::ProfileConnection(config.Conexao(), "Loja", database);
}

TEST_F(ProfileClientLibraryTest, EachConnectionTakesItsDatabasesLibraryKey) {
  Write(
      "Servidor=db\r\nAlias=shop\r\nControleAlias=controle\r\n"
      "LibraryLocation=C:/dados/libmariadb.dll\r\n"
      "ControleLibraryLocation=C:/controle/libmysql.dll\r\n"
      "RegistroLibraryLocation=C:/registro/libmysql.dll\r\n"
      "VersaoLibraryLocation=C:/versao/libmysql.dll\r\n");
  config::Config config(platform::FileSystem::Default(), install.Path());
  // The remaining checks are meaningless unless the written profile was accepted.
  ASSERT_TRUE(config.IsActive());
  // The control and "Versao" databases go through the data database's library.
  const struct {
    const char* name;
    Settings settings;
    const char* library;
  } cases[] = {
      {"data module, data", [](auto& c) { return Profile(c, db::ProfileDatabase::Dados); },
       "C:/dados/libmariadb.dll"},
      {"data module, Versao", [](auto& c) { return Profile(c, db::ProfileDatabase::Versao); },
       "C:/dados/libmariadb.dll"},
      {"data module, Registro", [](auto& c) { return Profile(c, db::ProfileDatabase::Registro); },
       "C:/registro/libmysql.dll"},
      {"update run, data",
       [](auto& c) { return dbupdate::ProfileSettings(&c, "Loja", ServerType::Dados); },
       "C:/dados/libmariadb.dll"},
      {"update run, control",
       [](auto& c) { return dbupdate::ProfileSettings(&c, "Loja", ServerType::Controle); },
       "C:/dados/libmariadb.dll"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // ControleLibraryLocation and VersaoLibraryLocation are both set yet never used: only Registro
    // has its own key, and every other connection takes LibraryLocation.
    EXPECT_EQ(c.settings(config).clientLibrary, c.library);
  }
}

TEST_F(ProfileClientLibraryTest, WithoutAKeyTheClientDefaultIsLeft) {
  Write("Servidor=db\r\nAlias=shop\r\n");
  config::Config config(platform::FileSystem::Default(), install.Path());
  ASSERT_TRUE(config.IsActive());
  // An empty string leaves the choice of library to the client's default, for both the data module
  // and the update run.
  EXPECT_EQ(Profile(config, db::ProfileDatabase::Dados).clientLibrary, "");
  EXPECT_EQ(dbupdate::ProfileSettings(&config, "Loja", ServerType::Controle).clientLibrary, "");
}

}  // namespace
