#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "db/Connection.h"
#include "db/ConnectionPrompts.h"
#include "db/ProfileConnection.h"
#include "db/ServerQueries.h"
#include "db/SqlDefs.h"
#include "db/SqlTrace.h"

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
// and "Registro" databases). Creating it checks that the server is reachable, that both
// required databases exist (offering to create them), that the server's date is the
// computer's and that no update is under way, and then connects. Whoever owns a timer calls
// CheckConnectionsTimer every kCheckInterval while TimerEnabled(), which reconnects after a
// connection loss. It also carries the statement builder and the server queries.
class ConnectionDM {
 public:
  static constexpr std::chrono::milliseconds kCheckInterval{150000};

  // Checks and connects the profile named conexao, or, without one, the profile this user
  // chose last, read afresh at each use. Errors raised on the way are shown through the
  // error prompt and leave the data module unconnected.
  ConnectionDM(ConnectionDMServices services, std::optional<std::string> conexao = std::nullopt);
  ~ConnectionDM();
  ConnectionDM(const ConnectionDM&) = delete;
  ConnectionDM& operator=(const ConnectionDM&) = delete;

  bool IsConnected() const { return ZConnection.Connected(); }
  // The text of the last connection problem.
  const std::string& LastMessage() const { return lastMessage_; }

  // Whether both databases exist (creating the control database, and the data database when
  // the operator agrees), the dates agree and no update is under way; LastMessage() says why
  // not. Throws std::runtime_error when the server refuses a statement.
  bool CheckDatabases();
  // Creates a database and grants root every privilege from every host; true when it was
  // created now. A refused grant is a warning with the server's reason; a refused creation
  // throws std::runtime_error.
  bool CreateDatabase(const std::string& database);

  // Pings every open connection; after a failure reconnects them, warns, and on the third
  // failed check in a row with the data connection still down asks the program to end.
  bool CheckConnections();
  // The periodic check: a failed check switches the timer off for good and tells the
  // operator to start again.
  void CheckConnectionsTimer();
  // Whether the periodic check is due: on from a connected creation, off after a failure.
  bool TimerEnabled() const { return timerEnabled_; }

  // Connects (true) or disconnects the optional databases, when the profile turns them on.
  void SetActiveConnectionForVersao(bool value);
  void SetActiveConnectionForRegistro(bool value);

  Connection& ConnectionForData() { return ZConnection; }
  Connection& ConnectionForSystem() { return ZConnectionControle; }
  Connection& ConnectionForVersao() { return ZConnectionVersao; }
  Connection& ConnectionForRegistro() { return ZConnectionRegistro; }

  // The server's "max_allowed_packet"; 0 until connected.
  std::int64_t UpLoadSize() const { return upLoadSize_; }
  // "versao" of the data database's tbl_versao, as the database check read it.
  const std::string& DBVersao() const { return FDBVersao; }
  // Whether a failed check reconnected the data connection.
  bool Reconnected() const { return reconnected_; }
  // Failed checks since the last one that ended connected.
  int Tentativa() const { return tentativa_; }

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

  // The SQL trace, switched on by the profile's "Log".
  const SqlTrace& Trace() const { return trace_; }

 private:
  void DataModuleCreate();
  void ConfigureConnections(const std::string& conexao);
  void StartTrace(const std::string& database);
  // Opens or reconnects the data connection and runs what follows every connect.
  bool ConnectData(const ConnectionSettings& settings);
  void ZConnectionAfterConnect();
  void Disconnect(Connection& connection);
  bool Open(Connection& connection, const ConnectionSettings& settings);
  void SetActiveOptional(Connection& connection, ProfileDatabase database, bool value,
                         const char* logLine);
  void Log(const std::string& text);
  // The profile in use: the one named at creation or the remembered one.
  std::string Conexao() const;
  ConnectionSettings InformationSchema(const std::string& conexao) const;
  // Runs a query whose failure is an error of the caller's step.
  ResultSet MustQuery(Connection& connection, const std::string& sql);

  ConnectionDMServices services_;
  std::optional<std::string> conexao_;
  SqlTrace trace_;
  Connection ZConnection;
  Connection ZConnectionControle;
  Connection ZConnectionVersao;
  Connection ZConnectionRegistro;
  std::unique_ptr<SqlDefs> FSQLDefs;
  // Before the queries, which keep a reference to it.
  AuditUser usuario_;
  std::unique_ptr<ServerQueries> queries_;
  std::unique_ptr<config::SystemCompanySettings> systemEmpresa_;
  std::string lastMessage_;
  int tentativa_ = 0;
  std::int64_t upLoadSize_ = 0;
  std::string FDBVersao;
  bool reconnected_ = false;
  // Whether the data and control connections were given the profile's settings.
  bool configured_ = false;
  bool timerCreated_ = false;
  bool timerEnabled_ = false;
};

// The text a data module's creation raises without a configuration.
inline constexpr const char* kConfigNotInitialised = "Arquivo de configuração não inicializado";
// The warning, followed by the server's reason on the next line, when the server refuses the
// grant that follows a database's creation.
inline constexpr const char* kGrantFailed =
    "Não foi possível conceder todos os privilégios a root@'%':";

}  // namespace db
