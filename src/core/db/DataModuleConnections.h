#pragma once

#include "db/Connection.h"
#include "db/Problem.h"
#include "db/ProfileConnection.h"
#include "db/SqlTrace.h"

namespace logging {
class Logs;
}
namespace platform {
class Clock;
class FileSystem;
}  // namespace platform

namespace db {

// The data module's connections to one profile's databases (data, control, and the optional
// "Versao" and "Registro"), each opened and closed here so that the trace sees every connect
// and disconnect. Closes them all when it goes.
class DataModuleConnections {
 public:
  // Everything must outlive the connections.
  DataModuleConnections(logging::Logs& log, platform::FileSystem& files,
                        const platform::Clock& clock);
  ~DataModuleConnections();
  DataModuleConnections(const DataModuleConnections&) = delete;
  DataModuleConnections& operator=(const DataModuleConnections&) = delete;

  Connection& Data() { return data_; }
  const Connection& Data() const { return data_; }
  Connection& Control() { return control_; }
  Connection& Versao() { return versao_; }
  Connection& Registro() { return registro_; }

  // Opens the data connection and runs what follows every connect: the server's reason when
  // either failed.
  [[nodiscard]] Problem OpenData(const ConnectionSettings& settings);
  [[nodiscard]] Problem OpenControl(const ConnectionSettings& settings);
  // Closes an optional database's connection and, with settings, opens it again.
  [[nodiscard]] Problem OpenOptional(ProfileDatabase database, const ConnectionSettings& settings);
  void CloseOptional(ProfileDatabase database);

  // After a lost connection: opens again the data and control connections, when they were
  // ever opened, and the optional ones that are open; their failures are left to the next
  // check. Whether the data connection is open afterwards.
  bool Reopen();

  // Traces into path from now on.
  void StartTrace(const std::string& path);
  const SqlTrace& Trace() const { return trace_; }

 private:
  Connection& Optional(ProfileDatabase database);
  [[nodiscard]] Problem Open(Connection& connection, const ConnectionSettings& settings);
  void Close(Connection& connection);
  void Log(const std::string& text);

  logging::Logs& log_;
  SqlTrace trace_;
  Connection data_;
  Connection control_;
  Connection versao_;
  Connection registro_;
  // Whether the data and control connections were given the profile's settings.
  bool configured_ = false;
};

}  // namespace db
