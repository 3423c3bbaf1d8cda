#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "log/Logs.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"

namespace api {
class UpdateServerClient;
}
namespace config {
class Config;
}
namespace db {
class ConnectionDM;
class ConnectionPrompts;
}  // namespace db

namespace session {

class UiPort;

// What one program instance shares between its start-up and its runs: the logs, the
// configuration, the update server client and, while a profile's connection is tested, the
// data module. Each front end owns one and hands it to the
// steps through the run context; nothing of it is process-wide, so two sessions (two tests)
// never see each other's state.
class Session {
 public:
  // Every file of the session goes through files, which must outlive it.
  explicit Session(platform::FileSystem& files = platform::FileSystem::Default());
  // Frees the data module, the client and the configuration, then closes the update log.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  platform::FileSystem& Files() { return files_; }
  logging::Logs& Log() { return log_; }

  // The configuration, from a successful InitConfig on; null before and when the configuration
  // file was missing.
  config::Config* Config() { return config_.get(); }
  // Creates the configuration from the installation folder path when there is none, and
  // drops it again when the configuration file is missing, which an error box reports when
  // dlgFileExists. Whether a usable configuration exists; a later call tries again.
  // ConfigError from the settings store reaches the caller.
  bool InitConfig(const std::string& path, bool dlgFileExists, UiPort& ui);

  // The update server client, from the start-up's creation of it on; null before.
  api::UpdateServerClient* ApiQuorvel() { return api_.get(); }
  void SetApiQuorvel(std::unique_ptr<api::UpdateServerClient> client);

  // Whether the data module exists.
  bool ConnectionActive();
  // Creates the data module when there is none: its creation checks and connects the profile
  // conexao (without one, the profile this user chose last), its boxes shown through ui and
  // the computer's date taken from clock; both must outlive it. The data module, new or not.
  db::ConnectionDM& OpenConnectionDM(UiPort& ui, std::optional<std::string> conexao = {},
                                     const platform::Clock& clock = platform::Clock::Default());
  // Frees the data module, when there is one.
  void CloseConnectionDM();
  // The data module while it is active; null otherwise.
  db::ConnectionDM* ConnectionDM() { return connectionDM_.get(); }

 private:
  // The ERP user settings that live in the data database read through the data module's data
  // connection, the user code bound as a parameter.
  std::optional<std::string> DataValue(std::string_view sql, int codigo);

  platform::FileSystem& files_;
  // Declared before the others: they may log while they go.
  logging::Logs log_;
  std::unique_ptr<config::Config> config_;
  std::unique_ptr<api::UpdateServerClient> api_;
  // The boxes of the data module, handed to the interface that created it; declared before
  // the data module, which uses them until it goes.
  std::unique_ptr<db::ConnectionPrompts> connectionPrompts_;
  std::unique_ptr<db::ConnectionDM> connectionDM_;
};

}  // namespace session
