#include "dbupdate/DatabaseConnections.h"

#include "config/CustomConfig.h"

namespace dbupdate {

db::ConnectionSettings ProfileSettings(config::TCustomConfig* config, const std::string& AConexao,
                                       TServerType AServerType) {
  db::ConnectionSettings settings;
  if (!config) return settings;
  config::TConexao& conexao = config->Conexao();
  settings.host = conexao.Servidor(AConexao);
  const int porta = conexao.Porta(AConexao);
  settings.port = porta > 0 ? static_cast<unsigned>(porta) : 0;
  settings.database = AServerType == TServerType::stDados ? conexao.BancoDados(AConexao)
                                                          : conexao.ControleBancoDados(AConexao);
  settings.user = conexao.Usuario(AConexao);
  settings.password = conexao.Senha(AConexao);
  settings.characterSet = "utf8";
  return settings;
}

std::unique_ptr<db::Connection>& DatabaseConnections::Slot(TServerType AServerType) {
  return AServerType == TServerType::stDados ? ZCDados : ZCControle;
}

db::Connection* DatabaseConnections::Get(TServerType AServerType) {
  return Slot(AServerType).get();
}

bool DatabaseConnections::ConnectTo(const std::string& AConexao, TServerType AServerType) {
  std::unique_ptr<db::Connection>& connection = Slot(AServerType);
  if (!connection) connection = std::make_unique<db::Connection>();
  connection->Disconnect();
  if (connection->Connect(ProfileSettings(context_.Session().Config(), AConexao, AServerType)))
    return true;
  context_.Status((AServerType == TServerType::stDados
                       ? "Erro ao conectar ao servidor de dados: "
                       : "Erro ao conectar ao servidor de controle: ") +
                  connection->LastError());
  return false;
}

bool DatabaseConnections::DisconnectTo(TServerType AServerType) {
  Slot(AServerType).reset();
  return true;
}

}  // namespace dbupdate
