/*
 * Turns one profile's configuration into connection settings for its data, Versao or Registro
 * database. KeysOf picks the configuration rows for the chosen database. ProfileConnection and
 * ProfileDatabaseEnabled then read those rows for the named profile. User and password come from
 * the profile alone, so all of its databases share them.
 */
#include "db/ProfileConnection.h"

#include "config/Profiles.h"

namespace db {
namespace {

// The rows of each database's server, database name, port and client library, and of its
// switch.
struct Keys {
  const config::StringProperty* servidor;
  const config::StringProperty* bancoDados;
  const config::IntegerProperty* porta;
  const config::StringProperty* library;
  const config::BooleanProperty* enabled;  // null: always on
};

Keys KeysOf(ProfileDatabase database) {
  using config::FindRow;
  using config::kConexaoBooleans;
  using config::kConexaoIntegers;
  using config::kConexaoStrings;
  // Dados breaks out to the default return below.
  switch (database) {
    // The "Versao" database goes through the data database's library, "Registro" its own.
    case ProfileDatabase::Versao:
      return {&FindRow(kConexaoStrings, "VersaoServidor"),
              &FindRow(kConexaoStrings, "VersaoBancoDados"),
              &FindRow(kConexaoIntegers, "VersaoPorta"),
              &FindRow(kConexaoStrings, "LibraryLocation"), &FindRow(kConexaoBooleans, "Versao")};
    case ProfileDatabase::Registro:
      return {&FindRow(kConexaoStrings, "RegistroServidor"),
              &FindRow(kConexaoStrings, "RegistroBancoDados"),
              &FindRow(kConexaoIntegers, "RegistroPorta"),
              &FindRow(kConexaoStrings, "RegistroLibraryLocation"),
              &FindRow(kConexaoBooleans, "Registro")};
    case ProfileDatabase::Dados:
      break;
  }
  // The data database has no switch row, so enabled is null.
  return {&FindRow(kConexaoStrings, "Servidor"), &FindRow(kConexaoStrings, "BancoDados"),
          &FindRow(kConexaoIntegers, "Porta"), &FindRow(kConexaoStrings, "LibraryLocation"),
          nullptr};
}

}  // namespace

ConnectionSettings ProfileConnection(config::Profiles& profiles, std::string_view conexao,
                                     ProfileDatabase database) {
  const Keys keys = KeysOf(database);
  ConnectionSettings settings;
  settings.host = profiles.Get(conexao, *keys.servidor);
  const int porta = profiles.Get(conexao, *keys.porta);
  // Zero or negative ports become 0: -5 gives 0, and 3306 stays 3306.
  settings.port = porta > 0 ? static_cast<unsigned>(porta) : 0;
  settings.database = profiles.Get(conexao, *keys.bancoDados);
  settings.user = profiles.Usuario(conexao);
  settings.password = profiles.Senha(conexao);
  // The character set is fixed, not read from the profile.
  settings.characterSet = "utf8";
  settings.clientLibrary = profiles.Get(conexao, *keys.library);
  return settings;
}

bool ProfileDatabaseEnabled(config::Profiles& profiles, std::string_view conexao,
                            ProfileDatabase database) {
  const Keys keys = KeysOf(database);
  // A null switch returns true without reading the profile.
  return keys.enabled == nullptr || profiles.Get(conexao, *keys.enabled);
}

}  // namespace db
