#pragma once

#include <cstdint>
#include <string>

#include "db/Connection.h"
#include "session/RunContext.h"

namespace dbupdate {

// The server-side named lock that lets one station at a time update a profile's data
// database. It is held by a connection of its own for as long as the object lives; the server
// drops it when that connection ends, so a crashed station locks nothing.
class UpdateLock {
 public:
  // The message of a refusal; the holder's host follows it.
  static constexpr const char* kOutraEstacao = "Outra estação está atualizando este banco de dados";

  explicit UpdateLock(session::RunContext& context) : context_(context) {}

  // True when this run now holds the lock of the profile's data database. Otherwise the
  // reason is a status line: the holder's host, or the connection or server failure.
  bool Take(const std::string& conexao);
  // The server's id of the connection that holds the lock (0 before Take succeeds).
  std::uint64_t ConnectionId() const { return connection_.ThreadId(); }

 private:
  // The host of the connection that holds the lock, without its port; empty when unknown.
  std::string HolderHost(const std::string& name);

  session::RunContext& context_;
  db::Connection connection_;
};

// The lock's name for a data database: the server's lock names are at most 64 characters.
std::string UpdateLockName(const std::string& database);

}  // namespace dbupdate
