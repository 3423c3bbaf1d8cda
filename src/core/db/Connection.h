#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace db {

// Where and how to connect. Empty texts and a port of 0 leave the client library's defaults.
struct ConnectionSettings {
  std::string host;
  unsigned port = 0;
  std::string database;
  std::string user;
  std::string password;
  std::string characterSet;  // "utf8" for the update connections
  bool compress = false;
  // How long connecting (and the server's greeting) may take. Statements have no read time
  // limit: a long ALTER TABLE sends nothing until it ends, and a hung server is left by the
  // operator's stop instead (KillRunningStatement).
  unsigned connectTimeoutSeconds = 15;
  // How long sending a statement may block on a server that reads nothing.
  unsigned writeTimeoutSeconds = 120;
  // The client library file, the profile's "LibraryLocation": read by Windows builds, which
  // load it (empty for the default); Linux builds link theirs.
  std::string clientLibrary{};
};

// The way to the server where the default one will not do.
struct ConnectionRoute {
  // The local address to connect from, on a machine with several; empty lets the system pick.
  std::string localAddress;
  // The server's socket file, used when the host is "localhost"; empty for the client default.
  std::string unixSocket;
};

// A value bound to a "?" marker of a statement: NULL, an integer, a floating-point number or
// text, whose bytes reach the server unchanged (so it also carries binary data).
using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

// The rows of one result set, every value as text (nullopt for NULL).
class ResultSet {
 public:
  using Row = std::vector<std::optional<std::string>>;

  ResultSet() = default;
  ResultSet(std::vector<std::string> columns, std::vector<Row> rows)
      : columns_(std::move(columns)), rows_(std::move(rows)) {}

  const std::vector<std::string>& Columns() const { return columns_; }
  const std::vector<Row>& Rows() const { return rows_; }
  bool Empty() const { return rows_.empty(); }
  // The position of a column, compared without case; -1 when there is none.
  int ColumnIndex(std::string_view name) const;
  // A named column of a row; nullopt for NULL or an unknown column.
  std::optional<std::string> Value(size_t row, std::string_view column) const;

 private:
  friend class Connection;
  std::vector<std::string> columns_;
  std::vector<Row> rows_;
};

// One connection to a MariaDB/MySQL server, asking for multiple statements and results per
// call, auto-commit and read-committed transactions. Failures are values: the call returns
// false and LastError() says why.
class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Connect(const ConnectionSettings& settings);
  bool Connect(const ConnectionSettings& settings, const ConnectionRoute& route);
  void Disconnect();
  bool Connected() const;

  // Runs SQL; the rows of its first result set go to result.
  bool Query(std::string_view sql, ResultSet& result);
  // Runs SQL that returns no rows (any it returns are read and dropped).
  bool Execute(std::string_view sql, std::uint64_t* affectedRows = nullptr);

  // The same for one statement whose "?" markers take params, in order, as bound values: no
  // value ever becomes statement text. Column values come back byte for byte.
  bool Query(std::string_view sql, const std::vector<Value>& params, ResultSet& result);
  bool Execute(std::string_view sql, const std::vector<Value>& params,
               std::uint64_t* affectedRows = nullptr);

  // Whether the server still answers.
  bool Ping();
  // The server's id of this connection (0 when not connected).
  std::uint64_t ThreadId() const;
  // From another thread: makes the statement under way, and every later call, fail at once
  // by shutting the connection's socket.
  void Cancel();
  // Connects again with the last settings.
  bool Reconnect();

  // Called with the text of every statement before it runs (bound values are not part of
  // it), for a trace of what the connection sends.
  void SetStatementTrace(std::function<void(std::string_view sql)> trace) {
    trace_ = std::move(trace);
  }

  const ConnectionSettings& Settings() const { return settings_; }
  const std::string& LastError() const { return lastError_; }
  unsigned LastErrorCode() const { return lastErrorCode_; }
  // Whether the last failure was the loss of the connection, as opposed to a statement the
  // server refused.
  bool ConnectionLost() const;
  // Of the last text run by Query or Execute, how many statements completed before the one
  // that failed (all of them after a success).
  std::size_t CompletedStatements() const { return completed_; }

 private:
  bool Run(std::string_view sql, ResultSet* result, std::uint64_t* affectedRows);
  bool RunPrepared(std::string_view sql, const std::vector<Value>& params, ResultSet* result,
                   std::uint64_t* affectedRows);
  bool Fail();
  void FailWith(unsigned code, std::string text);

  struct Handle;
  std::unique_ptr<Handle> handle_;
  ConnectionSettings settings_;
  ConnectionRoute route_;
  std::function<void(std::string_view)> trace_;
  std::string lastError_;
  unsigned lastErrorCode_ = 0;
  std::size_t completed_ = 0;
};

// From another thread: ends the statement that connection is running, with KILL QUERY from a
// connection of its own, or, when the server cannot be reached for that, by cancelling the
// connection. True when the server took the KILL.
bool KillRunningStatement(Connection& connection);

// A name as a quoted identifier: in backquotes, a backquote inside doubled, so no name can
// change what a statement does.
std::string QuoteIdentifier(std::string_view name);

}  // namespace db
