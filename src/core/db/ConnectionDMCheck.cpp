// The data module's periodic connection check and its reconnection.
#include "db/ConnectionDM.h"

namespace db {
namespace {

constexpr const char* kTentandoReconexao =
    "Erro na conexao com o banco de dados.\r\nTentando reconexão.\r\n\r\nRepita o processo.";
constexpr const char* kTentativasExcedidas =
    "Número máximo de tentativas de conexão excedido.\r\nEncerrando o sistema.";
constexpr const char* kRefazerConexao =
    "Feche o programa e abra novamente para refazer a conexão com o banco de dados.\r\n\r\n"
    "Verifique sua conexão de rede/internet";
constexpr int kMaxTentativas = 3;

}  // namespace

bool ConnectionDM::CheckConnections() {
  Log("ConnectionDM checkconnections ping server");
  // The && stops at the first failed ping, so the control connection is pinged only when the data
  // connection answered.
  bool result = ZConnection.Ping() && ZConnectionControle.Ping();
  // Optional connections are pinged only while open, and only when every ping before them
  // answered.
  if (ZConnectionVersao.Connected() && result) result = ZConnectionVersao.Ping();
  if (ZConnectionRegistro.Connected() && result) result = ZConnectionRegistro.Ping();
  if (!result) {
    timerEnabled_ = false;
    // tentativa_ counts failed checks in a row; it returns to 0 only when the data connection is
    // open after reconnecting.
    ++tentativa_;
    services_.prompts.Warning(kTentandoReconexao);
    // Connections never given the profile's settings have nothing to reconnect to.
    if (configured_) {
      Open(ZConnectionControle, ConnectionSettings(ZConnectionControle.Settings()));
      if (ConnectData(ConnectionSettings(ZConnection.Settings()))) reconnected_ = true;
    }
    for (Connection* optional : {&ZConnectionVersao, &ZConnectionRegistro}) {
      if (optional->Connected()) Open(*optional, ConnectionSettings(optional->Settings()));
    }
    // After three failed checks with the data connection still closed, the program is asked to
    // end; Terminate takes effect once the current work returns.
    if (tentativa_ >= kMaxTentativas && !ZConnection.Connected()) {
      services_.prompts.Warning(kTentativasExcedidas);
      services_.prompts.Terminate();
    }
    if (ZConnection.Connected()) tentativa_ = 0;
  }
  timerEnabled_ = timerCreated_;
  return result;
}

void ConnectionDM::CheckConnectionsTimer() {
  // A failed check leaves timerEnabled_ off instead of letting CheckConnections restore it from
  // timerCreated_.
  if (CheckConnections()) return;
  timerEnabled_ = false;
  services_.prompts.Warning(kRefazerConexao);
}

}  // namespace db
