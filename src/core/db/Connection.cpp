/*
 * Wraps one client-library connection: it connects with the settings' options, runs plain SQL text
 * (possibly several statements) or bound-parameter statements, and keeps the error code and text
 * of the last failure. Every library call goes through the ClientApi table held in Handle, which
 * is opened by Connect and reused while its location stays the same. Run reads every result of a
 * multi-statement text and counts finished statements in completed_, while RunPrepared hands the
 * work to PreparedStatement. Fail copies the library's error and returns false, so call sites can
 * return its value directly.
 */
#include "db/Connection.h"

#include <errmsg.h>
#include <mysqld_error.h>

#include "db/ClientApi.h"
#include "db/PreparedStatement.h"
#include "text/Text.h"

namespace db {
namespace {

// The deleters carry the table because handles must be released through the same loaded library
// that made them.
struct MysqlCloser {
  const ClientApi* api;
  void operator()(MYSQL* mysql) const { api->mysql_close(mysql); }
};
using MysqlPtr = std::unique_ptr<MYSQL, MysqlCloser>;
struct ResultFreer {
  const ClientApi* api;
  void operator()(MYSQL_RES* result) const { api->mysql_free_result(result); }
};
using ResultPtr = std::unique_ptr<MYSQL_RES, ResultFreer>;

}  // namespace

// All client-library types stay in here, so Connection.h needs none of the library's headers.
struct Connection::Handle {
  // The client library stays loaded while the connection, or a statement of it, may call it.
  std::shared_ptr<const ClientApi> api;
  std::string apiLocation;  // the location the library was opened from
  // Declared after api, so it is closed before the library may go.
  MysqlPtr mysql{nullptr, MysqlCloser{nullptr}};
};

// This is a linear scan that ignores case, and with duplicate column names the first one wins.
int ResultSet::ColumnIndex(std::string_view name) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (text::SameText(columns_[i], name)) return static_cast<int>(i);
  }
  return -1;
}

std::optional<std::string> ResultSet::Value(size_t row, std::string_view column) const {
  const int index = ColumnIndex(column);
  // An unknown column and a row past the end both give nullopt, just like a NULL value.
  if (index < 0 || row >= rows_.size()) return std::nullopt;
  return rows_[row][static_cast<size_t>(index)];
}

Connection::Connection() : handle_(std::make_unique<Handle>()) {}

Connection::~Connection() = default;

bool Connection::Connected() const {
  return handle_->mysql != nullptr;
}

void Connection::Disconnect() {
  // Resetting closes the handle through MysqlCloser, but the library table is kept for the next
  // Connect.
  handle_->mysql.reset();
}

bool Connection::Fail() {
  // With no open handle there is nothing to ask, so the error already recorded stays as it was.
  if (handle_->mysql) {
    lastErrorCode_ = handle_->api->mysql_errno(handle_->mysql.get());
    lastError_ = handle_->api->mysql_error(handle_->mysql.get());
  }
  return false;
}

void Connection::FailWith(unsigned code, std::string text) {
  lastErrorCode_ = code;
  lastError_ = std::move(text);
}

bool Connection::Connect(const ConnectionSettings& settings) {
  return Connect(settings, ConnectionRoute());
}

bool Connection::Connect(const ConnectionSettings& settings, const ConnectionRoute& route) {
  // Dropping any old connection first means that a failed attempt leaves the object unconnected.
  Disconnect();
  settings_ = settings;
  route_ = route;
  lastError_.clear();
  lastErrorCode_ = 0;
  // A connection keeps its library from one connect to the next unless told of another.
  if (!handle_->api || handle_->apiLocation != settings.clientLibrary) {
    std::string error;
    handle_->api = OpenClientLibrary(settings.clientLibrary, error);
    if (!handle_->api) {
      FailWith(CR_UNKNOWN_ERROR, std::move(error));
      return false;
    }
    handle_->apiLocation = settings.clientLibrary;
  }
  const ClientApi& api = *handle_->api;
  // A null argument makes mysql_init allocate a new handle; mysql owns it until the connect
  // succeeds.
  MysqlPtr mysql(api.mysql_init(nullptr), MysqlCloser{&api});
  if (!mysql) {
    FailWith(CR_OUT_OF_MEMORY, "mysql_init falhou");
    return false;
  }
  MYSQL* h = mysql.get();
  // Each option is tried only while the earlier ones succeeded, so the error reported is that of
  // the first option that failed.
  bool optionsSet = true;
  if (!settings.characterSet.empty()) {
    optionsSet = api.mysql_options(h, MYSQL_SET_CHARSET_NAME, settings.characterSet.c_str()) == 0;
  }
  if (optionsSet && settings.compress)
    optionsSet = api.mysql_options(h, MYSQL_OPT_COMPRESS, nullptr) == 0;
  if (optionsSet && !route.localAddress.empty())
    optionsSet = api.mysql_options(h, MYSQL_OPT_BIND, route.localAddress.c_str()) == 0;
  // These are copied into locals because mysql_options takes a pointer to the value.
  const unsigned int connectTimeout = settings.connectTimeoutSeconds;
  const unsigned int writeTimeout = settings.writeTimeoutSeconds;
  if (optionsSet && connectTimeout > 0)
    optionsSet = api.mysql_options(h, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout) == 0;
  if (optionsSet && writeTimeout > 0)
    optionsSet = api.mysql_options(h, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout) == 0;
  // A connection that is lost must fail the statement, never be renewed behind our back.
  const my_bool noReconnect = 0;
  if (optionsSet) optionsSet = api.mysql_options(h, MYSQL_OPT_RECONNECT, &noReconnect) == 0;
  if (!optionsSet) {
    FailWith(api.mysql_errno(h), api.mysql_error(h));
    return false;
  }
  // Empty texts are passed as null so that the library applies its own defaults.
  const auto orNull = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
  if (!api.mysql_real_connect(h, orNull(settings.host), orNull(settings.user),
                              orNull(settings.password), orNull(settings.database), settings.port,
                              orNull(route.unixSocket),
                              CLIENT_MULTI_STATEMENTS | CLIENT_MULTI_RESULTS)) {
    FailWith(api.mysql_errno(h), api.mysql_error(h));
    return false;
  }
  // The handle must be stored before Execute, because Run refuses to run without handle_->mysql.
  handle_->mysql = std::move(mysql);
  // Fail runs before Disconnect because it reads the error from the handle that Disconnect closes.
  if (api.mysql_autocommit(h, 1) != 0 ||
      !Execute("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED")) {
    Fail();
    Disconnect();
    return false;
  }
  return true;
}

bool Connection::Reconnect() {
  return Connect(settings_, route_);
}

std::uint64_t Connection::ThreadId() const {
  // It returns 0 when unconnected, and KillRunningStatement takes that to mean there is nothing to
  // kill.
  return handle_->mysql ? handle_->api->mysql_thread_id(handle_->mysql.get()) : 0;
}

void Connection::Cancel() {
  // Nothing is left to report a failure to: the statement under way fails either way.
  if (handle_->mysql) static_cast<void>(handle_->api->mariadb_cancel(handle_->mysql.get()));
}

bool Connection::Ping() {
  if (!handle_->mysql) return false;
  // Fail records the library's error and returns false, so a dead server gives false together with
  // a reason.
  return handle_->api->mysql_ping(handle_->mysql.get()) == 0 || Fail();
}

bool Connection::Query(std::string_view sql, ResultSet& result) {
  // The result is reset first so that rows from an earlier call never mix in.
  result = ResultSet();
  return Run(sql, &result, nullptr);
}

bool Connection::Execute(std::string_view sql, std::uint64_t* affectedRows) {
  return Run(sql, nullptr, affectedRows);
}

bool Connection::Query(std::string_view sql, const std::vector<Value>& params, ResultSet& result) {
  result = ResultSet();
  return RunPrepared(sql, params, &result, nullptr);
}

bool Connection::Execute(std::string_view sql, const std::vector<Value>& params,
                         std::uint64_t* affectedRows) {
  return RunPrepared(sql, params, nullptr, affectedRows);
}

bool Connection::RunPrepared(std::string_view sql, const std::vector<Value>& params,
                             ResultSet* result, std::uint64_t* affectedRows) {
  if (!handle_->mysql) {
    FailWith(CR_SERVER_GONE_ERROR, "Conexão com o banco de dados não está aberta");
    return false;
  }
  // The trace sees the statement text only; bound values never reach it.
  if (trace_) trace_(sql);
  completed_ = 0;
  PreparedStatement statement(*handle_->api, handle_->mysql.get());
  ResultSet rows;
  // The steps short-circuit, and the statement's own code and text of the first failure become the
  // connection's error.
  if (!statement.Prepare(sql) || !statement.Execute(params) || !statement.Fetch(rows)) {
    FailWith(statement.ErrorCode(), statement.Error());
    return false;
  }
  if (result) *result = std::move(rows);
  if (affectedRows) *affectedRows = statement.AffectedRows();
  // A prepared call runs exactly one statement, so completed_ is 0 or 1.
  completed_ = 1;
  return true;
}

bool Connection::Run(std::string_view sql, ResultSet* result, std::uint64_t* affectedRows) {
  if (!handle_->mysql) {
    FailWith(CR_SERVER_GONE_ERROR, "Conexão com o banco de dados não está aberta");
    return false;
  }
  if (trace_) trace_(sql);
  completed_ = 0;
  const ClientApi& api = *handle_->api;
  MYSQL* h = handle_->mysql.get();
  if (api.mysql_real_query(h, sql.data(), static_cast<unsigned long>(sql.size())) != 0)
    return Fail();
  bool first = true;
  int next = 0;
  // Every result of a multi-statement text is read, so the connection stays usable.
  do {
    // mysql_store_result gives null both for a statement with no rows and on failure;
    // mysql_field_count below tells the two apart.
    ResultPtr rows(api.mysql_store_result(h), ResultFreer{&api});
    if (rows) {
      // Only the first result's rows are kept; later result sets are freed unread when rows goes
      // out of scope.
      if (first && result) {
        const unsigned count = api.mysql_num_fields(rows.get());
        const MYSQL_FIELD* fields = api.mysql_fetch_fields(rows.get());
        for (unsigned i = 0; i < count; ++i)
          result->columns_.emplace_back(fields[i].name);
        // The lengths keep values with embedded zero bytes whole, and a null column pointer
        // becomes nullopt.
        while (MYSQL_ROW row = api.mysql_fetch_row(rows.get())) {
          const unsigned long* lengths = api.mysql_fetch_lengths(rows.get());
          ResultSet::Row values;
          values.reserve(count);
          for (unsigned i = 0; i < count; ++i) {
            values.push_back(row[i] ? std::optional<std::string>(std::string(row[i], lengths[i]))
                                    : std::nullopt);
          }
          result->rows_.push_back(std::move(values));
        }
        // mysql_fetch_row also returns null on a read error, which only errno reveals.
        if (api.mysql_errno(h) != 0) return Fail();
      }
    } else if (api.mysql_field_count(h) != 0) {
      return Fail();
    } else if (first && affectedRows) {
      *affectedRows = api.mysql_affected_rows(h);
    }
    first = false;
    // For "A; B; C" where B fails, A is counted here and then mysql_next_result reports B's error,
    // so CompletedStatements() is 1.
    ++completed_;
    // mysql_next_result returns 0 when another result follows, -1 when none is left, and a
    // positive value when the next statement failed.
    next = api.mysql_next_result(h);
    if (next > 0) return Fail();
  } while (next == 0);
  return true;
}

bool Connection::ConnectionLost() const {
  // Client-side codes (CR_) and the server's own (ER_) both count, since either side may notice
  // the loss first.
  switch (lastErrorCode_) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN:
      return true;
    default:
      return false;
  }
}

// For example, a`b becomes `a``b`.
std::string QuoteIdentifier(std::string_view name) {
  std::string quoted = "`";
  for (char ch : name) {
    if (ch == '`') quoted += '`';
    quoted += ch;
  }
  return quoted + "`";
}

bool KillRunningStatement(Connection& connection) {
  const std::uint64_t id = connection.ThreadId();
  if (id == 0) return false;
  // The copy reaches the same server as the same user, so the KILL applies to that session's
  // statement.
  ConnectionSettings settings = connection.Settings();
  // The operator is waiting: a server that does not answer soon gets the cancel instead.
  settings.connectTimeoutSeconds = 5;
  // This connection is separate from the busy one, and it closes when the function returns.
  Connection killer;
  if (killer.Connect(settings) && killer.Execute("KILL QUERY " + std::to_string(id))) return true;
  // The socket is shut down as a last resort when the server could not be asked.
  connection.Cancel();
  return false;
}

}  // namespace db
