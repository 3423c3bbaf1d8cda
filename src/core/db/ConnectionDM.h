#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "db/ConnectionPrompts.h"
#include "db/DataModuleConnections.h"
#include "db/ProfileReadiness.h"
#include "db/ReconnectWatchdog.h"
#include "db/ServerQueries.h"
#include "db/SqlDefs.h"

namespace config {
class Config;
class SystemCompanySettings;
}  // namespace config
namespace logging {
class Logs;
}
namespace platform {
class Clock;
class FileSystem;
}  // namespace platform

namespace db {

// What the data module works with; everything must outlive it.
struct ConnectionDMServices {
  // Null when the configuration file was missing: creation then raises.
  config::Config* config;
  logging::Logs& log;
  platform::FileSystem& files;
  // The computer's date, compared with the server's.
  const platform::Clock& clock;
  ConnectionPrompts& prompts;
};

// The data module: the connections of one profile (data, control, and the optional "Versao"
// and "Registro" databases), the facts its creation checked before connecting, and the
// watchdog that reconnects after a connection loss. It also carries the statement builder
// and the server queries.
class ConnectionDM {
  struct CreationKey {};

 public:
  // Checks that the server is reachable, that both databases of the profile conexao (without
  // one, the profile this user chose last, read afresh at each use) exist, offering to
  // create them, that the server's date is the computer's and that no update is under way;
  // then connects. Errors raised on the way are shown through the error prompt and leave the
  // data module unconnected, with LastMessage() saying why.
  [[nodiscard]] static std::unique_ptr<ConnectionDM> Create(
      ConnectionDMServices services, std::optional<std::string> conexao = std::nullopt);
  // Only Create can call it: the key is private.
  ConnectionDM(CreationKey, ConnectionDMServices services, std::optional<std::string> conexao);
  ~ConnectionDM();
  ConnectionDM(const ConnectionDM&) = delete;
  ConnectionDM& operator=(const ConnectionDM&) = delete;

  bool IsConnected() const { return connections_.Data().Connected(); }
  // Why the creation did not connect, or why an optional database did not open.
  const std::string& LastMessage() const { return lastMessage_; }

  DataModuleConnections& Connections() { return connections_; }
  ReconnectWatchdog& Watchdog() { return watchdog_; }

  // Opens the "Versao" or "Registro" database when the profile turns it on; false when it
  // does not, or when the database did not open (LastMessage() then says why).
  [[nodiscard]] bool OpenOptional(ProfileDatabase database);
  void CloseOptional(ProfileDatabase database) { connections_.CloseOptional(database); }

  // The server's "max_allowed_packet"; 0 until connected.
  std::int64_t UpLoadSize() const { return upLoadSize_; }
  // "versao" of the data database's tbl_versao, as the database check read it.
  std::string DBVersao() const { return readiness_ ? readiness_->Facts().dbVersao : ""; }

  // The ERP user that the audit records and "usuarioatu" name: code 0 and no name until a
  // caller sets them (the updater never does). The server queries read them at every
  // statement.
  std::int64_t UsuarioCodigo() const { return usuario_.codigo; }
  void SetUsuarioCodigo(std::int64_t codigo) { usuario_.codigo = codigo; }
  // The user's database name, which also chooses SystemEmpresa's key.
  const std::string& UsuarioNome() const { return usuario_.nome; }
  void SetUsuarioNome(std::string nome) { usuario_.nome = std::move(nome); }

  // The company, branch and period of the database user: made for UsuarioNome() by the
  // first call, which logs it; later calls give the same settings, whatever the name has
  // become since. A settings key that cannot be created raises config::ConfigError.
  config::SystemCompanySettings& SystemEmpresa();

  // The statement builder and the server queries, made on first use.
  SqlDefs& SQLDefs();
  ServerQueries& Queries();
  // Connections to the profile's data database, this one included.
  int ActiveConnections();

 private:
  void DataModuleCreate();
  // The profile's data and control connections, after the trace when the profile asks for it.
  void Connect(const std::string& conexao);
  void ReadUpLoadSize();
  void Log(const std::string& text);
  // The profile in use: the one named at creation or the remembered one.
  std::string Conexao() const;

  ConnectionDMServices services_;
  std::optional<std::string> conexao_;
  DataModuleConnections connections_;
  ReconnectWatchdog watchdog_;
  std::optional<ProfileReadiness> readiness_;
  std::unique_ptr<SqlDefs> sqlDefs_;
  // Before the queries, which keep a reference to it.
  AuditUser usuario_;
  std::unique_ptr<ServerQueries> queries_;
  std::unique_ptr<config::SystemCompanySettings> systemEmpresa_;
  std::string lastMessage_;
  std::int64_t upLoadSize_ = 0;
};

// The text a data module's creation raises without a configuration.
inline constexpr const char* kConfigNotInitialised = "Arquivo de configuração não inicializado";

}  // namespace db
