/*
 * Checks that the data module's connections still answer. After a failed ping it reopens them,
 * warns the operator and counts failed checks in tentativa_. It ends the program when that count
 * reaches kMaxTentativas and the data connection is still closed. CheckConnectionsTimer runs
 * CheckConnections, which pings first and then recovers.
 */
#include "db/ReconnectWatchdog.h"

#include "log/Logs.h"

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

bool ReconnectWatchdog::CheckConnections() {
  log_.RegistrarLog("ConnectionD", "ConnectionDM checkconnections ping server",
                    logging::LogType::Info, false);
  const bool result = Ping();
  if (!result) Recover();
  // Recover switches the timer off; this turns it back on, but only once Start has run.
  timerEnabled_ = timerCreated_;
  return result;
}

bool ReconnectWatchdog::Ping() {
  bool result = connections_.Data().Ping() && connections_.Control().Ping();
  for (Connection* optional : {&connections_.Versao(), &connections_.Registro()}) {
    // Optional connections are pinged only while open, and only until one ping fails.
    if (optional->Connected() && result) result = optional->Ping();
  }
  return result;
}

void ReconnectWatchdog::Recover() {
  timerEnabled_ = false;
  ++tentativa_;
  prompts_.Warning(kTentandoReconexao);
  if (connections_.Reopen()) reconnected_ = true;
  if (tentativa_ >= kMaxTentativas && !connections_.Data().Connected()) {
    prompts_.Warning(kTentativasExcedidas);
    prompts_.Terminate();
  }
  if (connections_.Data().Connected()) tentativa_ = 0;
}

void ReconnectWatchdog::CheckConnectionsTimer() {
  if (CheckConnections()) return;
  timerEnabled_ = false;
  prompts_.Warning(kRefazerConexao);
}

}  // namespace db
