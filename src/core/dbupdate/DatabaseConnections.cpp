/*
 * Builds a profile's connection settings and holds the update's two connections, one slot per
 * ServerType. ConnectTo creates a connection or reuses the one in its slot, and DisconnectTo
 * destroys it, which ScopedDisconnect relies on.
 */
#include "dbupdate/DatabaseConnections.h"

#include "config/Config.h"

namespace dbupdate {

db::ConnectionSettings ProfileSettings(config::Config* config, const std::string& conexao,
                                       ServerType serverType) {
  db::ConnectionSettings settings;
  // With no configuration, default-built settings come back.
  if (!config) return settings;
  config::Profiles& profiles = config->Conexao();
  settings.host = profiles.Servidor(conexao);
  const int porta = profiles.Porta(conexao);
  // A port of 0 or less becomes 0.
  settings.port = porta > 0 ? static_cast<unsigned>(porta) : 0;
  // The profile has separate entries for the data database's name and the control database's name,
  // chosen here by serverType.
  settings.database = serverType == ServerType::Dados ? profiles.BancoDados(conexao)
                                                      : profiles.ControleBancoDados(conexao);
  settings.user = profiles.Usuario(conexao);
  settings.password = profiles.Senha(conexao);
  settings.characterSet = "utf8";
  // Both databases go through the data database's client library.
  settings.clientLibrary = profiles.LibraryLocation(conexao);
  return settings;
}

std::unique_ptr<db::Connection>& DatabaseConnections::Slot(ServerType serverType) {
  return serverType == ServerType::Dados ? ZCDados : ZCControle;
}

db::Connection* DatabaseConnections::Get(ServerType serverType) {
  return Slot(serverType).get();
}

bool DatabaseConnections::ConnectTo(const std::string& conexao, ServerType serverType) {
  std::unique_ptr<db::Connection>& connection = Slot(serverType);
  if (!connection) connection = std::make_unique<db::Connection>();
  // A connection left in the slot is closed before connecting again, so the same object is reused.
  connection->Disconnect();
  if (connection->Connect(ProfileSettings(context_.Session().Config(), conexao, serverType)))
    return true;
  // The message says which of the two servers failed, then gives the connection's own error text.
  context_.Status((serverType == ServerType::Dados ? "Erro ao conectar ao servidor de dados: "
                                                   : "Erro ao conectar ao servidor de controle: ") +
                  connection->LastError());
  return false;
}

bool DatabaseConnections::DisconnectTo(ServerType serverType) {
  // Destroying the connection closes it; this step cannot fail, so the result is always true.
  Slot(serverType).reset();
  return true;
}

}  // namespace dbupdate
