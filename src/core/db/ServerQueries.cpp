/*
 * Runs the data module's queries on two connections. The data connection handles updates, audit
 * records, table metadata, the server date and ending connections. The control connection handles
 * stored SQL definitions and reports. Refused queries throw QueryError through Raise in several
 * methods; GetTableIndexes, GetServerDate and InsertTblLog fall back instead. Stored SQL is read
 * from sqldef and split into lines, with its :empresa and :estab markers turned into bound
 * parameters.
 */
#include "db/ServerQueries.h"

#include <mysqld_error.h>

#include <charconv>
#include <variant>

#include "text/Text.h"

namespace db {
namespace {

constexpr std::string_view kSqlDef =
    "select comandosql,\n"
    "       filtrosql,\n"
    "       ordemsql\n"
    "from sqldef\n"
    "WHERE codigosqldef = ?";

constexpr std::string_view kReport =
    "select * from vreports\n"
    "where report is not null AND nomereportdef = ? and codigoreportdef = ?";

// The placeholders follow the column order, which InsertLog and InsertLogAcesso must keep when
// they build their value lists.
constexpr std::string_view kInsertLog =
    "INSERT INTO tbl_log (tabela, chave, chavesec, campo, valorantigo, valornovo, operacao, "
    "codigoformdef, nomeformdef, usuario, usuarionome)\n"
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

constexpr std::string_view kInsertLogExclusao =
    "INSERT INTO tbl_logexclusao (tabela, chave, chavesec, dados, operacao, codigoformdef, "
    "nomeformdef, usuario, usuarionome)\n"
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Operation codes of audit records.
constexpr std::int64_t kColumnUpdate = 1;
constexpr std::int64_t kAccess = 2;

// The date the system stands for "unknown": day 1898 of its calendar, which starts on
// 30 December 1899.
constexpr std::chrono::year_month_day kUnknownDate{std::chrono::year{1905}, std::chrono::March,
                                                   std::chrono::day{12}};

[[noreturn]] void Raise(const Connection& connection) {
  throw QueryError(connection.LastError(), connection.LastErrorCode());
}

bool Blank(std::string_view s) {
  return text::Trim(s).empty();
}

// True only when the whole text is a number that fits Int, so "" or "12a" fail; on failure
// std::from_chars leaves out unchanged.
template <typename Int>
bool ParseInt(std::string_view s, Int& out) {
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
  return error == std::errc() && end == s.data() + s.size();
}

// An empty result, a row with no columns and a NULL first value all give an empty string.
std::string FirstValue(const ResultSet& rows) {
  if (rows.Empty() || rows.Rows()[0].empty()) return {};
  return rows.Rows()[0][0].value_or("");
}

// The lines of a stored text; a line break at its end starts no empty line.
SqlLines SplitLines(std::string_view text) {
  SqlLines lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Dropping a carriage return makes CRLF and LF texts give the same lines, e.g. "a\r\n\r\nb"
    // gives "a", "" and "b".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

bool StartsWithNoCase(std::string_view s, std::size_t at, std::string_view prefix) {
  return s.size() - at >= prefix.size() && text::SameText(s.substr(at, prefix.size()), prefix);
}

// Every ":empresa" (company above 0) and ":estab" (branch above 0), in any case, becomes a
// "?" marker between blanks, its number the marker's value.
void BindMarkers(std::string_view line, int empresa, int estab, BoundSql& out) {
  static constexpr std::string_view kEmpresa = ":empresa";
  static constexpr std::string_view kEstab = ":estab";
  std::string bound;
  // Example: ":EMPRESA = codigo" with empresa 3 and estab 0 gives " ?  = codigo" and the parameter
  // 3, while ":estab" would stay as written. A longer name that begins with a marker is matched on
  // its prefix.
  for (std::size_t i = 0; i < line.size();) {
    if (empresa > 0 && StartsWithNoCase(line, i, kEmpresa)) {
      bound += " ? ";
      out.params.emplace_back(std::int64_t{empresa});
      i += kEmpresa.size();
    } else if (estab > 0 && StartsWithNoCase(line, i, kEstab)) {
      bound += " ? ";
      out.params.emplace_back(std::int64_t{estab});
      i += kEstab.size();
    } else {
      bound += line[i++];
    }
  }
  out.lines.push_back(std::move(bound));
}

// Each line of text is bound and appended to out, so calling this for comando and then filtro
// keeps their markers and parameters in that order.
void BindText(std::string_view text, int empresa, int estab, BoundSql& out) {
  for (const std::string& line : SplitLines(text))
    BindMarkers(line, empresa, estab, out);
}

// Only an empty string counts; blanks, numbers and NULL do not.
bool IsEmptyText(const Value& value) {
  const std::string* s = std::get_if<std::string>(&value);
  return s && s->empty();
}

// Whether two values stand for the same thing: NULL only equals NULL, numbers compare by
// value whatever their type.
bool SameValue(const Value& a, const Value& b) {
  // Example: an int64 5 and a double 5.0 are the same, but the text "5" and the number 5 differ,
  // as std::variant equality needs the same alternative.
  const auto number = [](const Value& v) -> std::optional<double> {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    return std::nullopt;
  };
  const std::optional<double> na = number(a);
  const std::optional<double> nb = number(b);
  if (na && nb) return *na == *nb;
  return a == b;
}

std::vector<std::string> Column(const ResultSet& rows, std::string_view name) {
  std::vector<std::string> values;
  for (std::size_t i = 0; i < rows.Rows().size(); ++i)
    values.push_back(rows.Value(i, name).value_or(""));
  return values;
}

// The table is named in the database of the given connection, so metadata read through data_ can
// describe another connection's database.
std::string QualifiedTable(const Connection& connection, std::string_view table) {
  return QuoteIdentifier(connection.Settings().database) + "." + QuoteIdentifier(table);
}

}  // namespace

struct ServerQueries::StoredSql {
  std::string comando;
  std::string filtro;
  std::string ordem;
};

std::string BoundSql::Text() const {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += lines[i];
  }
  return joined;
}

ServerQueries::ServerQueries(Connection& data, Connection& control, const AuditUser& user)
    : data_(data), control_(control), user_(user) {}

int ServerQueries::ActiveConnections(const std::optional<ConnectionSettings>& profile) {
  // Opens a connection of its own with the profile's settings and counts process-list rows whose
  // db equals the profile's database, in any case. A failure to connect or read is kept in
  // lastMessage_ and gives 0, as no profile does.
  if (!profile) return 0;
  Connection temporary;
  ResultSet processes;
  if (!temporary.Connect(*profile) || !temporary.Query("show full processlist", processes)) {
    lastMessage_ = temporary.LastError();
    return 0;
  }
  int count = 0;
  for (std::size_t i = 0; i < processes.Rows().size(); ++i) {
    if (text::SameText(processes.Value(i, "db").value_or(""), profile->database)) ++count;
  }
  return count;
}

std::vector<std::int64_t> SameHostConnections(const ResultSet& processList, std::string_view host,
                                              std::int64_t ownId) {
  std::vector<std::int64_t> ids;
  // Process-list hosts look like "pc1:51234". A row is taken when the part before the colon equals
  // host in any case and its id parses, leaving out ownId; rows without a colon never match.
  if (host.empty()) return ids;
  for (std::size_t i = 0; i < processList.Rows().size(); ++i) {
    const std::string rowHost = processList.Value(i, "host").value_or("");
    const std::size_t colon = rowHost.find(':');
    if (colon == std::string::npos || !text::SameText(rowHost.substr(0, colon), host)) continue;
    std::int64_t id = 0;
    if (ParseInt(processList.Value(i, "id").value_or(""), id) && id != ownId) ids.push_back(id);
  }
  return ids;
}

void ServerQueries::KillConnection() {
  // Ends every other connection the server lists from the same client host as this data
  // connection.
  ResultSet user;
  ResultSet own;
  ResultSet processes;
  if (!data_.Query("SELECT USER()", user) || !data_.Query("SELECT CONNECTION_ID()", own) ||
      !data_.Query("SHOW FULL PROCESSLIST", processes)) {
    Raise(data_);
  }
  const std::string account = FirstValue(user);
  // USER() answers "account@host"; without an "@" the host is empty and no connection is ended.
  const std::size_t at = account.find('@');
  const std::string host = at == std::string::npos ? std::string() : account.substr(at + 1);
  std::int64_t ownId = 0;
  if (!ParseInt(FirstValue(own), ownId)) {
    throw QueryError("Identificador da conexão inválido: " + FirstValue(own), 0);
  }
  for (const std::int64_t id : SameHostConnections(processes, host, ownId)) {
    // A connection that ended since the list was read needs no ending.
    if (!data_.Execute("KILL ?", {Value(id)}) && data_.LastErrorCode() != ER_NO_SUCH_THREAD)
      Raise(data_);
  }
}

std::string ServerBinFolder(std::string_view basedir) {
  // The separator follows basedir: "C:\mysql" gives "C:\mysql\bin\", "/usr" gives "/usr/bin/", and
  // an empty basedir gives "bin/".
  const char separator = basedir.find('\\') != std::string_view::npos ? '\\' : '/';
  std::string folder(basedir);
  if (!folder.empty() && folder.back() != separator) folder += separator;
  return folder + "bin" + separator;
}

std::string ServerQueries::GetMysqlBinPath() {
  ResultSet rows;
  if (!data_.Query("select @@basedir", rows)) Raise(data_);
  return ServerBinFolder(FirstValue(rows));
}

std::vector<std::string> ServerQueries::GetTableFields(const Connection* connection,
                                                       std::string_view TableName) {
  // connection only names the database, while the query runs on data_. A null connection or an
  // empty name returns no fields without a query.
  if (!connection || TableName.empty()) return {};
  ResultSet rows;
  if (!data_.Query("SHOW FIELDS FROM " + QualifiedTable(*connection, TableName), rows))
    Raise(data_);
  return Column(rows, "field");
}

std::vector<std::string> ServerQueries::GetTableIndexes(const Connection* connection,
                                                        std::string_view TableName, bool primary) {
  if (!connection || TableName.empty()) return {};
  std::string sql = "SHOW INDEX FROM " + QualifiedTable(*connection, TableName);
  if (primary) sql += "\nWHERE key_name = 'PRIMARY'";
  ResultSet rows;
  // Unlike GetTableFields, a refused query gives an empty list rather than throwing.
  if (!data_.Query(sql, rows)) return {};
  return Column(rows, "column_name");
}

std::chrono::year_month_day ServerQueries::GetServerDate() {
  ResultSet rows;
  if (!data_.Query("SELECT CURRENT_DATE", rows)) return kUnknownDate;
  const std::string date = FirstValue(rows);
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  // The server's text must be exactly YYYY-MM-DD. Any other shape, or a day that its month lacks,
  // gives kUnknownDate, as a refused query does.
  if (date.size() != 10 || date[4] != '-' || date[7] != '-' ||
      !ParseInt(std::string_view(date).substr(0, 4), year) ||
      !ParseInt(std::string_view(date).substr(5, 2), month) ||
      !ParseInt(std::string_view(date).substr(8, 2), day)) {
    return kUnknownDate;
  }
  const std::chrono::year_month_day result{std::chrono::year{year}, std::chrono::month{month},
                                           std::chrono::day{day}};
  return result.ok() ? result : kUnknownDate;
}

bool ServerQueries::UpdateTable(std::string_view table, std::string_view campo, std::int64_t chave,
                                std::int64_t chaveSec, const Value& value, const Value& oldValue) {
  // Empty text is stored as NULL and compared as NULL, so replacing NULL with "" writes the row
  // but logs nothing.
  const Value stored = IsEmptyText(value) ? Value(nullptr) : value;
  std::string sql = "UPDATE " + QuoteIdentifier(table) + " SET " + QuoteIdentifier(campo) + " = ?";
  std::vector<Value> params{stored};
  // tbl_pessoa keeps no record of who changed it last.
  if (text::LowerCase(table) != "tbl_pessoa") {
    sql += "\n, usuarioatu = ?";
    params.emplace_back(user_.codigo);
  }
  sql += "\nWHERE codigo = ?";
  params.emplace_back(chave);
  std::uint64_t affected = 0;
  if (!data_.Execute(sql, params, &affected)) Raise(data_);
  // Only codigo selects the row; chaveSec goes to the log alone. No affected row means no log and
  // a false result.
  const bool changed = affected > 0;
  if (changed && !SameValue(oldValue, stored))
    InsertLog(table, chave, chaveSec, campo, oldValue, stored, kColumnUpdate, 0, "");
  return changed;
}

void ServerQueries::InsertTblLog(const std::vector<Value>& values) {
  // An audit record that cannot be written never undoes or stops what it records.
  static_cast<void>(data_.Execute(kInsertLog, values));
}

void ServerQueries::InsertLog(std::string_view table, std::int64_t chave, std::int64_t chaveSec,
                              std::string_view campo, const Value& oldValue, const Value& newValue,
                              int tipoOperacao, int codigoFormDef, std::string_view nomeFormDef) {
  InsertTblLog({std::string(table), chave, chaveSec, std::string(campo), oldValue, newValue,
                std::int64_t{tipoOperacao}, std::int64_t{codigoFormDef}, std::string(nomeFormDef),
                user_.codigo, user_.nome});
}

void ServerQueries::InsertLogAcesso(std::int64_t usuarioId, std::string_view usuarioNome) {
  // A login record names no column or values and carries the given user rather than user_.
  InsertTblLog({std::string("login"), std::int64_t{0}, std::int64_t{0}, nullptr, nullptr, nullptr,
                kAccess, std::int64_t{0}, nullptr, usuarioId, std::string(usuarioNome)});
}

void ServerQueries::InsertLogExclusao(std::string_view table, std::int64_t chave,
                                      std::int64_t chaveSec, std::string_view dados,
                                      int tipoOperacao, int codigoFormDef,
                                      std::string_view nomeFormDef) {
  // Unlike InsertTblLog, a deletion record that cannot be written throws.
  if (!data_.Execute(kInsertLogExclusao, {std::string(table), chave, chaveSec, std::string(dados),
                                          std::int64_t{tipoOperacao}, std::int64_t{codigoFormDef},
                                          std::string(nomeFormDef), user_.codigo, user_.nome})) {
    Raise(data_);
  }
}

std::optional<ServerQueries::StoredSql> ServerQueries::ReadSqlDef(int number) {
  ResultSet rows;
  if (!control_.Query(kSqlDef, {Value(std::int64_t{number})}, rows)) Raise(control_);
  if (rows.Empty()) return std::nullopt;
  return StoredSql{rows.Value(0, "comandosql").value_or(""),
                   rows.Value(0, "filtrosql").value_or(""), rows.Value(0, "ordemsql").value_or("")};
}

BoundSql ServerQueries::ComposeSql(const StoredSql& stored, std::string_view filtro, int empresa,
                                   int estab) const {
  // Example: comando "select * from t", filtro "where e = :empresa", caller filter "x > 1", ordem
  // "order by x" and empresa 2 give the lines "select * from t", "where e =  ? ", " AND x > 1" and
  // "order by x", with the parameter 2. The order text is copied without binding its markers.
  BoundSql result;
  if (Blank(stored.comando)) return result;
  BindText(stored.comando, empresa, estab, result);
  BindText(stored.filtro, empresa, estab, result);
  if (!Blank(filtro))
    result.lines.push_back((Blank(stored.filtro) ? "WHERE " : " AND ") + std::string(filtro));
  for (std::string& line : SplitLines(stored.ordem))
    result.lines.push_back(std::move(line));
  return result;
}

BoundSql ServerQueries::GetSQL(int number, std::string_view filtro, int empresa, int filial) {
  const std::optional<StoredSql> stored = ReadSqlDef(number);
  if (!stored) {
    // Only a missing row is reported, and only when errorBox is set; a row with a blank comando
    // silently gives an empty BoundSql.
    if (errorBox) errorBox("Consulta: [" + std::to_string(number) + "] Não localizada.");
    return {};
  }
  return ComposeSql(*stored, filtro, empresa, filial);
}

BoundSql ServerQueries::GetSQL(int number, std::string_view filtro, int empresa, int estab,
                               SqlDefParts& parts) {
  // parts is reset first, so a missing or blank definition leaves nothing from an earlier call.
  parts = {};
  const std::optional<StoredSql> stored = ReadSqlDef(number);
  if (!stored || Blank(stored->comando)) return {};
  parts.comandoSql = stored->comando;
  // parts.filtro gets its own bound copy of the stored filter with its own parameters, while
  // comandoSql and ordem stay as stored.
  BindText(stored->filtro, empresa, estab, parts.filtro);
  parts.ordem = stored->ordem;
  return ComposeSql(*stored, filtro, empresa, estab);
}

bool ServerQueries::GetReport(std::string_view name, int index, Report& report) {
  // report is cleared first. An empty name or an index below 1 returns false without a query, and
  // only the first matching row is read.
  report = {};
  if (name.empty() || index <= 0) return false;
  ResultSet rows;
  if (!control_.Query(kReport, {std::string(name), std::int64_t{index}}, rows)) Raise(control_);
  if (rows.Empty()) return false;
  report.report = rows.Value(0, "report").value_or("");
  report.comando = rows.Value(0, "comandosql").value_or("");
  report.where = rows.Value(0, "filtrosql").value_or("");
  report.ordem = rows.Value(0, "ordemsql").value_or("");
  return true;
}

}  // namespace db
