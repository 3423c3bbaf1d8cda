#include "dbupdate/DatabaseConnections.h"

#include "config/CustomConfig.h"

namespace dbupdate {

db::ConnectionSettings ProfileSettings(config::TCustomConfig* config, const std::string& conexao,
                                       TServerType serverType) {
  db::ConnectionSettings settings;
  if (!config) return settings;
  config::TConexao& profiles = config->Conexao();
  settings.host = profiles.Servidor(conexao);
  const int porta = profiles.Porta(conexao);
  settings.port = porta > 0 ? static_cast<unsigned>(porta) : 0;
  settings.database = serverType == TServerType::stDados ? profiles.BancoDados(conexao)
                                                         : profiles.ControleBancoDados(conexao);
  settings.user = profiles.Usuario(conexao);
  settings.password = profiles.Senha(conexao);
  settings.characterSet = "utf8";
  return settings;
}

std::unique_ptr<db::Connection>& DatabaseConnections::Slot(TServerType serverType) {
  return serverType == TServerType::stDados ? ZCDados : ZCControle;
}

db::Connection* DatabaseConnections::Get(TServerType serverType) {
  return Slot(serverType).get();
}

bool DatabaseConnections::ConnectTo(const std::string& conexao, TServerType serverType) {
  std::unique_ptr<db::Connection>& connection = Slot(serverType);
  if (!connection) connection = std::make_unique<db::Connection>();
  connection->Disconnect();
  if (connection->Connect(ProfileSettings(context_.Session().Config(), conexao, serverType)))
    return true;
  context_.Status((serverType == TServerType::stDados
                       ? "Erro ao conectar ao servidor de dados: "
                       : "Erro ao conectar ao servidor de controle: ") +
                  connection->LastError());
  return false;
}

bool DatabaseConnections::DisconnectTo(TServerType serverType) {
  Slot(serverType).reset();
  return true;
}

}  // namespace dbupdate
