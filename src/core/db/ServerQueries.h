#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "db/Connection.h"
#include "db/SqlDefs.h"

namespace db {

// A statement the server refused, for the queries whose failures reach the caller.
class QueryError : public std::runtime_error {
 public:
  QueryError(const std::string& what, unsigned code) : std::runtime_error(what), code_(code) {}
  unsigned Code() const { return code_; }

 private:
  unsigned code_;
};

// The ERP user written into audit records and into "usuarioatu".
struct AuditUser {
  std::int64_t codigo = 0;
  std::string nome;
};

// Stored SQL with the values of its "?" markers, in order: the company and branch numbers go
// to the server as bound values, never as statement text.
struct BoundSql {
  SqlLines lines;
  std::vector<Value> params;

  // The lines joined by line feeds, ready for Connection::Query with params.
  std::string Text() const;
};

// A stored SQL definition's parts, as the caller may want to combine them itself.
struct SqlDefParts {
  std::string comandoSql;  // as stored
  BoundSql filtro;         // the stored filter, company and branch bound
  std::string ordem;
};

// A report template with the statement parts stored beside it.
struct Report {
  std::string report;  // the template's bytes
  std::string comando;
  std::string where;
  std::string ordem;
};

// The server-side services the ERP's screens share: counting and ending connections, the
// server's folder, a table's columns and keys, the server's date, one-column updates with
// their audit record, audit and access records, stored SQL and report templates.
// Table, column and database names are quoted identifiers and every value a bound
// parameter, so no argument can change what a statement does.
class ServerQueries {
 public:
  // Both connections and the user must outlive the object. The user is read at every
  // statement, so its owner may change it in between.
  ServerQueries(Connection& data, Connection& control, const AuditUser& user);

  // Shows an error box with an OK button; a stored statement that is not found is told here.
  std::function<void(const std::string& text)> errorBox;

  // Connections to the profile's data database, the temporary one opened for the count
  // included; 0 without a profile or when it cannot connect (LastMessage() says why).
  int ActiveConnections(const std::optional<ConnectionSettings>& profile);
  const std::string& LastMessage() const { return lastMessage_; }

  // Ends every other server connection of this workstation: the rows of the process list
  // whose host, before its port, is the one the server sees for the data connection. Rows
  // without a port (local sockets), the own connection and other hosts are left alone.
  // Throws QueryError.
  void KillConnection();

  // The server's program folder, with a separator at the end. Throws QueryError.
  std::string GetMysqlBinPath();

  // The columns of a table of connection's database, in order; empty without a connection
  // or a name. Throws QueryError.
  std::vector<std::string> GetTableFields(const Connection* connection, std::string_view TableName);
  // The indexed columns of a table (of the primary key only, with primary), in order; empty
  // without a connection or a name, and when the server refuses.
  std::vector<std::string> GetTableIndexes(const Connection* connection, std::string_view TableName,
                                           bool primary);

  // The server's current date; 12 March 1905 when it cannot be read.
  std::chrono::year_month_day GetServerDate();

  // Sets one column of the row whose "codigo" is chave (and "usuarioatu" to the user, except
  // on tbl_pessoa); an empty text is written as NULL. When a row changed and its value
  // differs from oldValue, an audit record is written. True when a row changed. Throws
  // QueryError.
  bool UpdateTable(std::string_view table, std::string_view campo, std::int64_t chave,
                   std::int64_t chaveSec, const Value& value, const Value& oldValue);

  // Audit record of a changed column; failures are ignored.
  void InsertLog(std::string_view table, std::int64_t chave, std::int64_t chaveSec,
                 std::string_view campo, const Value& oldValue, const Value& newValue,
                 int tipoOperacao, int codigoFormDef, std::string_view nomeFormDef);
  // Record of a deleted row, whose content is dados. Throws QueryError.
  void InsertLogExclusao(std::string_view table, std::int64_t chave, std::int64_t chaveSec,
                         std::string_view dados, int tipoOperacao, int codigoFormDef,
                         std::string_view nomeFormDef);
  // Access (login) record of a user; failures are ignored.
  void InsertLogAcesso(std::int64_t usuarioId, std::string_view usuarioNome);

  // Stored statement number: its command and filter, ":empresa" and ":estab" bound to the
  // company (empresa above 0) and branch (filial above 0), the caller's filter filtro
  // joined with AND or WHERE, then the stored sort clause. Empty when it is missing (told
  // through errorBox) or has no command. Throws QueryError.
  BoundSql GetSQL(int number, std::string_view filtro, int empresa, int filial);
  // The same, without the error box, also giving the stored parts.
  BoundSql GetSQL(int number, std::string_view filtro, int empresa, int estab, SqlDefParts& parts);

  // The report template index named name with its statement parts; false, report empty,
  // when there is none or the name is empty or the index not above 0. Throws QueryError.
  bool GetReport(std::string_view name, int index, Report& report);

 private:
  struct StoredSql;
  std::optional<StoredSql> ReadSqlDef(int number);
  BoundSql ComposeSql(const StoredSql& stored, std::string_view filtro, int empresa,
                      int estab) const;
  void InsertTblLog(const std::vector<Value>& values);

  Connection& data_;
  Connection& control_;
  const AuditUser& user_;
  std::string lastMessage_;
};

// The ids of a process list's connections from host (the "host" column before its ":"),
// without ownId. None when host is empty: a row without a port is a local socket, never this
// workstation's network connection.
std::vector<std::int64_t> SameHostConnections(const ResultSet& processList, std::string_view host,
                                              std::int64_t ownId);

// The "bin" folder under a server's base folder, in that folder's own separator style.
std::string ServerBinFolder(std::string_view basedir);

}  // namespace db
