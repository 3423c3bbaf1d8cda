#include "db/ProfileConnection.h"

#include "config/ConexaoAccessor.h"

namespace db {
namespace {

// The rows of each database's server, database name and port, and of its switch.
struct Keys {
  const config::StringProperty* servidor;
  const config::StringProperty* bancoDados;
  const config::IntegerProperty* porta;
  const config::BooleanProperty* enabled;  // null: always on
};

Keys KeysOf(ProfileDatabase database) {
  using config::FindRow;
  using config::kConexaoBooleans;
  using config::kConexaoIntegers;
  using config::kConexaoStrings;
  switch (database) {
    case ProfileDatabase::Versao:
      return {&FindRow(kConexaoStrings, "VersaoServidor"),
              &FindRow(kConexaoStrings, "VersaoBancoDados"),
              &FindRow(kConexaoIntegers, "VersaoPorta"), &FindRow(kConexaoBooleans, "Versao")};
    case ProfileDatabase::Registro:
      return {&FindRow(kConexaoStrings, "RegistroServidor"),
              &FindRow(kConexaoStrings, "RegistroBancoDados"),
              &FindRow(kConexaoIntegers, "RegistroPorta"), &FindRow(kConexaoBooleans, "Registro")};
    case ProfileDatabase::Dados:
      break;
  }
  return {&FindRow(kConexaoStrings, "Servidor"), &FindRow(kConexaoStrings, "BancoDados"),
          &FindRow(kConexaoIntegers, "Porta"), nullptr};
}

}  // namespace

ConnectionSettings ProfileConnection(config::TConexao& conexao, std::string_view AConexao,
                                     ProfileDatabase database) {
  const Keys keys = KeysOf(database);
  ConnectionSettings settings;
  settings.host = conexao.Get(AConexao, *keys.servidor);
  const int porta = conexao.Get(AConexao, *keys.porta);
  settings.port = porta > 0 ? static_cast<unsigned>(porta) : 0;
  settings.database = conexao.Get(AConexao, *keys.bancoDados);
  settings.user = conexao.Usuario(AConexao);
  settings.password = conexao.Senha(AConexao);
  settings.characterSet = "utf8";
  return settings;
}

bool ProfileDatabaseEnabled(config::TConexao& conexao, std::string_view AConexao,
                            ProfileDatabase database) {
  const Keys keys = KeysOf(database);
  return keys.enabled == nullptr || conexao.Get(AConexao, *keys.enabled);
}

}  // namespace db
