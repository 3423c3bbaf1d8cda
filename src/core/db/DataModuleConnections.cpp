/*
 * Keeps the data, control, Versao and Registro connections and routes every connect and disconnect
 * through Open and Close, which write the target to the SQL trace without the password; the
 * constructor also sends each connection's statements to that trace. OpenData and OpenControl set
 * configured_ even when they fail. Reopen uses configured_ to decide whether to reconnect those
 * two from the settings each one holds, and reconnects an optional connection only when it is
 * still open. The destructor closes every open connection.
 */
#include "db/DataModuleConnections.h"

#include <exception>

#include "log/Logs.h"

namespace db {
namespace {

constexpr const char* kLogOrigin = "ConnectionD";

// Where a connection goes, for the trace: never its password.
std::string Target(const ConnectionSettings& settings) {
  return settings.user + "@" + settings.host + ":" + std::to_string(settings.port) + "/" +
         settings.database;
}

}  // namespace

DataModuleConnections::DataModuleConnections(logging::Logs& log, platform::FileSystem& files,
                                             const platform::Clock& clock)
    : log_(log), trace_(files, clock) {
  for (Connection* connection : {&data_, &control_, &versao_, &registro_}) {
    connection->SetStatementTrace([this](std::string_view sql) { trace_.Add(sql); });
  }
}

DataModuleConnections::~DataModuleConnections() {
  // Close may log and trace, and a destructor must not let that throw.
  try {
    for (Connection* connection : {&data_, &control_, &versao_, &registro_}) {
      Close(*connection);
    }
  } catch (const std::exception&) {
    // Only the diagnostic log can fail here, and nobody is left to be told.
  }
}

void DataModuleConnections::Log(const std::string& text) {
  log_.RegistrarLog(kLogOrigin, text, logging::LogType::Info, false);
}

Connection& DataModuleConnections::Optional(ProfileDatabase database) {
  // Any value but Registro, Dados included, selects versao_.
  return database == ProfileDatabase::Registro ? registro_ : versao_;
}

Problem DataModuleConnections::Open(Connection& connection, const ConnectionSettings& settings) {
  // Traced before connecting, so failed attempts appear too; user root, host srv, port 3306 and
  // database loja give root@srv:3306/loja.
  trace_.Add("Connect " + Target(settings));
  if (!connection.Connect(settings)) return connection.LastError();
  return std::nullopt;
}

void DataModuleConnections::Close(Connection& connection) {
  // Closing a closed connection does nothing and leaves no trace line, so callers may close
  // unconditionally.
  if (!connection.Connected()) return;
  connection.Disconnect();
  trace_.Add("Disconnect " + Target(connection.Settings()));
  if (&connection == &data_) Log("Connection - Desconectado");
}

Problem DataModuleConnections::OpenData(const ConnectionSettings& settings) {
  configured_ = true;
  if (Problem problem = Open(data_, settings)) return problem;
  Log("Connection - Conectado");
  // A failure of this server-wide sql_mode change is returned as the problem although data_ stays
  // connected.
  if (!data_.Execute("SET GLOBAL sql_mode=(SELECT REPLACE(@@sql_mode,'ONLY_FULL_GROUP_BY',''));"))
    return data_.LastError();
  return std::nullopt;
}

Problem DataModuleConnections::OpenControl(const ConnectionSettings& settings) {
  configured_ = true;
  return Open(control_, settings);
}

Problem DataModuleConnections::OpenOptional(ProfileDatabase database,
                                            const ConnectionSettings& settings) {
  Connection& connection = Optional(database);
  Close(connection);
  Log(database == ProfileDatabase::Registro ? "SetActiveConnectionForRegistro"
                                            : "SetActiveConnectionForVersao");
  return Open(connection, settings);
}

void DataModuleConnections::CloseOptional(ProfileDatabase database) {
  Close(Optional(database));
}

bool DataModuleConnections::Reopen() {
  // Connections never given the profile's settings have nothing to reconnect to.
  if (configured_) {
    static_cast<void>(Open(control_, ConnectionSettings(control_.Settings())));
    // Going through OpenData runs the sql_mode change again on the new connection.
    static_cast<void>(OpenData(ConnectionSettings(data_.Settings())));
  }
  for (Connection* optional : {&versao_, &registro_}) {
    if (optional->Connected())
      static_cast<void>(Open(*optional, ConnectionSettings(optional->Settings())));
  }
  return data_.Connected();
}

void DataModuleConnections::StartTrace(const std::string& path) {
  trace_.Start(path);
}

}  // namespace db
