#pragma once

#include <memory>
#include <string>

#include "log/LogQuorvel.h"
#include "platform/FileSystem.h"

namespace api {
class TApiQuorvel;
}
namespace config {
class TCustomConfig;
}

namespace session {

class UiPort;

// What one program instance shares between its start-up and its runs: the logs, the
// configuration and the update server client. Each front end owns one and hands it to the
// steps through the run context; nothing of it is process-wide, so two sessions (two tests)
// never see each other's state.
class Session {
 public:
  // Every file of the session goes through files, which must outlive it.
  explicit Session(platform::FileSystem& files = platform::FileSystem::Default());
  // Frees the client and the configuration, then closes the update log.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  platform::FileSystem& Files() { return files_; }
  logging::TLogQuorvel& Log() { return log_; }

  // The configuration, from a successful InitConfig on; null before and when the configuration
  // file was missing.
  config::TCustomConfig* Config() { return config_.get(); }
  // Creates the configuration from the installation folder APath when there is none, and
  // drops it again when the configuration file is missing, which an error box reports when
  // ADlgFileExists. Whether a usable configuration exists; a later call tries again.
  // ConfigError from the settings store reaches the caller.
  bool InitConfig(const std::string& APath, bool ADlgFileExists, UiPort& ui);

  // The update server client, from the start-up's creation of it on; null before.
  api::TApiQuorvel* ApiQuorvel() { return api_.get(); }
  void SetApiQuorvel(std::unique_ptr<api::TApiQuorvel> client);

 private:
  platform::FileSystem& files_;
  // Declared before the others: they may log while they go.
  logging::TLogQuorvel log_;
  std::unique_ptr<config::TCustomConfig> config_;
  std::unique_ptr<api::TApiQuorvel> api_;
};

}  // namespace session
