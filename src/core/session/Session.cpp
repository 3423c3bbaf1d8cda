#include "session/Session.h"

#include <exception>

#include "api/ApiQuorvel.h"
#include "config/CustomConfig.h"
#include "session/UiPort.h"

namespace session {

Session::Session(platform::FileSystem& files) : files_(files), log_(files) {}

Session::~Session() {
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
  }
  return config_ != nullptr;
}

void Session::SetApiQuorvel(std::unique_ptr<api::TApiQuorvel> client) {
  api_ = std::move(client);
}

}  // namespace session
