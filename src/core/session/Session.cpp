#include "session/Session.h"

#include <cstdint>
#include <exception>
#include <stdexcept>

#include "api/ApiQuorvel.h"
#include "config/CustomConfig.h"
#include "db/ConnectionDM.h"
#include "session/UiPort.h"

namespace session {
namespace {

// The data module's boxes and its request to end the program, as the interface shows them.
class UiConnectionPrompts final : public db::ConnectionPrompts {
 public:
  explicit UiConnectionPrompts(UiPort& ui) : ui_(ui) {}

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

bool Session::InitConfig(const std::string& APath, bool ADlgFileExists, UiPort& ui) {
  log_.RegistrarLog("TCustomConfig", "Inicializar configuração: Init_Config: " + APath,
                    logging::TLogType::ltInfo, false);
  if (!config_) config_ = std::make_unique<config::TCustomConfig>(files_, APath);
  if (!config_->IsActive()) {
    config_.reset();
    if (ADlgFileExists) ui.Error(config::kConfigFileMissing);
    return false;
  }
  config_->Usuario().SetDataQuery(
      [this](std::string_view sql, int codigo) { return DataValue(sql, codigo); });
  return true;
}

std::optional<std::string> Session::DataValue(std::string_view sql, int codigo) {
  if (!connectionDM_ || !connectionDM_->IsConnected()) {
    throw std::runtime_error(config::kSemConexaoDados);
  }
  db::Connection& connection = connectionDM_->ConnectionForData();
  db::ResultSet result;
  if (!connection.Query(sql, {std::int64_t{codigo}}, result)) {
    throw std::runtime_error(connection.LastError());
  }
  if (result.Empty() || result.Rows().front().empty()) return std::nullopt;
  return result.Rows().front().front();
}

void Session::SetApiQuorvel(std::unique_ptr<api::TApiQuorvel> client) {
  api_ = std::move(client);
}

bool Session::ConnectionActive() {
  log_.RegistrarLog(kConnectionLogOrigin, "Connection GetActive", logging::TLogType::ltInfo, false);
  return connectionDM_ != nullptr;
}

void Session::SetConnectionActive(bool AValue, UiPort& ui, std::optional<std::string> AConexao,
                                  const platform::Clock& clock) {
  log_.RegistrarLog(kConnectionLogOrigin, "Connection SetActive", logging::TLogType::ltInfo, false);
  if (!AValue) {
    connectionDM_.reset();
    connectionPrompts_.reset();
    return;
  }
  log_.RegistrarLog(kConnectionLogOrigin, "Connection create", logging::TLogType::ltInfo, false);
  if (connectionDM_) return;
  connectionPrompts_ = std::make_unique<UiConnectionPrompts>(ui);
  connectionDM_ = std::make_unique<db::ConnectionDM>(
      db::ConnectionDMServices{config_.get(), log_, files_, clock, *connectionPrompts_},
      std::move(AConexao));
}

}  // namespace session
