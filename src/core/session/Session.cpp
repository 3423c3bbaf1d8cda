/*
 * Owns one program instance's logging, configuration, update-server client and data module, and
 * controls when each is created and torn down. InitConfig builds the configuration and points its
 * user-settings lookup back at DataValue. DataValue can only answer while OpenConnectionDM has
 * produced a connected data module. The data module's message boxes go to the UiPort given to
 * OpenConnectionDM through a forwarding adapter. That adapter is created just before the data
 * module and freed just after it. The destructor frees the parts in a fixed order and closes the
 * update log last.
 */
#include "session/Session.h"

#include <cstdint>
#include <exception>
#include <stdexcept>

#include "api/UpdateServerClient.h"
#include "config/Config.h"
#include "db/ConnectionDM.h"
#include "session/UiPort.h"

namespace session {
namespace {

// The data module's boxes and its request to end the program, as the interface shows them.
class UiConnectionPrompts final : public db::ConnectionPrompts {
 public:
  explicit UiConnectionPrompts(UiPort& ui) : ui_(ui) {}

  // Each call goes to the UiPort unchanged; only a reference is kept, so that UiPort must outlive
  // this adapter and therefore the data module that uses it.
  bool Confirm(const std::string& text) override { return ui_.Confirm(text); }
  void Warning(const std::string& text) override { ui_.Warning(text); }
  void Error(const std::string& text) override { ui_.Error(text); }
  void Terminate() override { ui_.Terminate(); }

 private:
  UiPort& ui_;
};

constexpr const char* kConnectionLogOrigin = "ConnectionD";

}  // namespace

Session::Session(platform::FileSystem& files) : files_(files), log_(files) {}

Session::~Session() {
  // Each teardown that may throw is caught on its own, so a failure while freeing the data module
  // still lets the update log be closed below.
  try {
    connectionDM_.reset();
  } catch (const std::exception&) {
    // Nothing is left to report it to at this point.
  }
  api_.reset();
  config_.reset();
  try {
    log_.FechaLogAtualizacao();
  } catch (const std::exception&) {
    // Nothing is left to report it to at this point.
  }
}

bool Session::InitConfig(const std::string& path, bool dlgFileExists, UiPort& ui) {
  log_.RegistrarLog("TCustomConfig", "Inicializar configuração: Init_Config: " + path,
                    logging::LogType::Info, false);
  // An existing configuration is reused, so a repeated call only re-checks IsActive; only an
  // inactive one is dropped and rebuilt on the next call.
  if (!config_) config_ = std::make_unique<config::Config>(files_, path);
  if (!config_->IsActive()) {
    config_.reset();
    if (dlgFileExists) ui.Error(config::kConfigFileMissing);
    return false;
  }
  // The lookup captures this; config_ is owned here and freed in the destructor, so it never
  // outlives the session it calls back into.
  config_->Usuario().SetDataQuery(
      [this](std::string_view sql, int codigo) { return DataValue(sql, codigo); });
  return true;
}

std::optional<std::string> Session::DataValue(std::string_view sql, int codigo) {
  if (!connectionDM_ || !connectionDM_->IsConnected()) {
    throw std::runtime_error(config::kSemConexaoDados);
  }
  db::Connection& connection = connectionDM_->Connections().Data();
  db::ResultSet result;
  // The user code is bound as the query's single parameter, widened to 64 bits; a failed query
  // raises the connection's own error text.
  if (!connection.Query(sql, {std::int64_t{codigo}}, result)) {
    throw std::runtime_error(connection.LastError());
  }
  // Only the first column of the first row is returned; no rows, or a first row without columns,
  // give nullopt instead of throwing.
  if (result.Empty() || result.Rows().front().empty()) return std::nullopt;
  return result.Rows().front().front();
}

void Session::SetApiQuorvel(std::unique_ptr<api::UpdateServerClient> client) {
  api_ = std::move(client);
}

bool Session::ConnectionActive() {
  log_.RegistrarLog(kConnectionLogOrigin, "Connection GetActive", logging::LogType::Info, false);
  // Reports only that the module exists, not that it is connected; DataValue is what checks the
  // connection.
  return connectionDM_ != nullptr;
}

db::ConnectionDM& Session::OpenConnectionDM(UiPort& ui, std::optional<std::string> conexao,
                                            const platform::Clock& clock) {
  log_.RegistrarLog(kConnectionLogOrigin, "Connection SetActive", logging::LogType::Info, false);
  log_.RegistrarLog(kConnectionLogOrigin, "Connection create", logging::LogType::Info, false);
  // Both log lines are written even when the existing module is returned unchanged, and ui and
  // conexao are then ignored.
  if (connectionDM_) return *connectionDM_;
  connectionPrompts_ = std::make_unique<UiConnectionPrompts>(ui);
  connectionDM_ = db::ConnectionDM::Create(
      db::ConnectionDMServices{config_.get(), log_, files_, clock, *connectionPrompts_},
      std::move(conexao));
  return *connectionDM_;
}

void Session::CloseConnectionDM() {
  log_.RegistrarLog(kConnectionLogOrigin, "Connection SetActive", logging::LogType::Info, false);
  // The module goes before the prompts because it holds a reference to them until it is destroyed.
  connectionDM_.reset();
  connectionPrompts_.reset();
}

}  // namespace session
