#pragma once

#include <memory>
#include <string>

#include "db/Connection.h"
#include "session/RunContext.h"

namespace config {
class Config;
}

namespace dbupdate {

// A profile's data database or its control database.
enum class ServerType { Dados, Controle };

// The connection settings of a profile's data or control database: the profile's server,
// port, user and password, the database's name, and the "utf8" client character set.
db::ConnectionSettings ProfileSettings(config::Config* config, const std::string& conexao,
                                       ServerType serverType);

// The two working connections of the update: each exists from a ConnectTo to the matching
// DisconnectTo, so every script, version read and station check opens a fresh server
// connection.
class DatabaseConnections {
 public:
  explicit DatabaseConnections(session::RunContext& context) : context_(context) {}

  // True when the chosen connection is connected; a failure is reported as a status line.
  bool ConnectTo(const std::string& conexao, ServerType serverType);
  // Closes and frees the chosen connection.
  bool DisconnectTo(ServerType serverType);

  // The open connection of a kind, null when there is none.
  db::Connection* Get(ServerType serverType);

 private:
  std::unique_ptr<db::Connection>& Slot(ServerType serverType);

  session::RunContext& context_;
  std::unique_ptr<db::Connection> ZCDados;
  std::unique_ptr<db::Connection> ZCControle;
};

// Closes a working connection however the step that opened it ends.
class ScopedDisconnect {
 public:
  ScopedDisconnect(DatabaseConnections& connections, ServerType type)
      : connections_(connections), type_(type) {}
  ~ScopedDisconnect() { connections_.DisconnectTo(type_); }
  ScopedDisconnect(const ScopedDisconnect&) = delete;
  ScopedDisconnect& operator=(const ScopedDisconnect&) = delete;

 private:
  DatabaseConnections& connections_;
  ServerType type_;
};

}  // namespace dbupdate
