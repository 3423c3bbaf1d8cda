/*
 * Runs one statement through the function table in ClientApi. Prepare replaces any earlier
 * statement. Execute copies the values into params_, binds them and runs the statement. Fetch then
 * reads the column names from the result metadata and the rows through FetchRows, and AffectedRows
 * reports on the same execution. Every column is received as text into a fixed 256-byte cell, and
 * a longer value is read again whole. Errors found locally get client error codes through
 * FailWith; library errors go through Fail.
 */
#include "db/PreparedStatement.h"

#include <errmsg.h>

#include <array>
#include <type_traits>
#include <variant>

namespace db {
namespace {

struct ResultFreer {
  const ClientApi* api;
  void operator()(MYSQL_RES* result) const { api->mysql_free_result(result); }
};

// Short values are read straight into this; longer ones are fetched again at their length.
constexpr unsigned long kInlineBytes = 256;

// Receive area of one column; the client sets length to the value's full size even when only
// kInlineBytes fit, and sets truncated when it did not fit.
struct Cell {
  std::array<char, kInlineBytes> buffer{};
  unsigned long length = 0;
  my_bool isNull = 0;
  my_bool truncated = 0;
};

// The bind points into the value itself, so the value must outlive execution; strings send size()
// bytes since no length pointer is set, and other fields stay zero from the caller's
// value-initialized vector.
void BindParam(Value& value, MYSQL_BIND& bind) {
  std::visit(
      [&bind](auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          bind.buffer_type = MYSQL_TYPE_NULL;
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          bind.buffer_type = MYSQL_TYPE_LONGLONG;
          bind.buffer = &v;
        } else if constexpr (std::is_same_v<T, double>) {
          bind.buffer_type = MYSQL_TYPE_DOUBLE;
          bind.buffer = &v;
        } else {
          bind.buffer_type = MYSQL_TYPE_STRING;
          bind.buffer = v.data();
          bind.buffer_length = static_cast<unsigned long>(v.size());
        }
      },
      value);
}

}  // namespace

void PreparedStatement::StmtCloser::operator()(MYSQL_STMT* stmt) const {
  // Closing also drops unread rows; a failure here leaves nothing to undo.
  static_cast<void>(api->mysql_stmt_close(stmt));
}

PreparedStatement::PreparedStatement(const ClientApi& api, MYSQL* mysql)
    : api_(api), mysql_(mysql) {}

PreparedStatement::~PreparedStatement() = default;

bool PreparedStatement::Fail() {
  // Prefers the statement's own error; with no statement (mysql_stmt_init failed) or no error
  // recorded on it, the connection's error is reported.
  if (stmt_ && api_.mysql_stmt_errno(stmt_.get()) != 0) {
    errorCode_ = api_.mysql_stmt_errno(stmt_.get());
    error_ = api_.mysql_stmt_error(stmt_.get());
  } else {
    errorCode_ = api_.mysql_errno(mysql_);
    error_ = api_.mysql_error(mysql_);
  }
  return false;
}

bool PreparedStatement::FailWith(unsigned code, std::string text) {
  errorCode_ = code;
  error_ = std::move(text);
  return false;
}

bool PreparedStatement::Prepare(std::string_view sql) {
  // Resetting closes any earlier statement first, through StmtCloser.
  stmt_.reset(api_.mysql_stmt_init(mysql_));
  if (!stmt_) return Fail();
  if (api_.mysql_stmt_prepare(stmt_.get(), sql.data(), static_cast<unsigned long>(sql.size())) != 0)
    return Fail();
  return true;
}

bool PreparedStatement::Execute(const std::vector<Value>& params) {
  if (!stmt_) return FailWith(CR_NO_PREPARE_STMT, "Comando não preparado");
  const unsigned long expected = api_.mysql_stmt_param_count(stmt_.get());
  // Checked before the server sees anything: two ? markers and one value give "O comando espera 2
  // parâmetros e recebeu 1".
  if (params.size() != expected) {
    return FailWith(CR_PARAMS_NOT_BOUND, "O comando espera " + std::to_string(expected) +
                                             " parâmetros e recebeu " +
                                             std::to_string(params.size()));
  }
  // The copy keeps the bound buffers alive in the object whatever the caller then does with its
  // vector.
  params_ = params;
  std::vector<MYSQL_BIND> binds(params_.size());
  for (size_t i = 0; i < params_.size(); ++i)
    BindParam(params_[i], binds[i]);
  if (!binds.empty() && api_.mysql_stmt_bind_param(stmt_.get(), binds.data()) != 0) return Fail();
  if (api_.mysql_stmt_execute(stmt_.get()) != 0) return Fail();
  return true;
}

std::uint64_t PreparedStatement::AffectedRows() const {
  return stmt_ ? api_.mysql_stmt_affected_rows(stmt_.get()) : 0;
}

bool PreparedStatement::Fetch(ResultSet& result) {
  // Cleared first so every failure leaves an empty result.
  result = ResultSet();
  if (!stmt_) return FailWith(CR_NO_PREPARE_STMT, "Comando não preparado");
  const unsigned count = api_.mysql_stmt_field_count(stmt_.get());
  // No columns means the statement returns no result set, such as an UPDATE, which is success with
  // nothing to read.
  if (count == 0) return true;
  std::unique_ptr<MYSQL_RES, ResultFreer> meta(api_.mysql_stmt_result_metadata(stmt_.get()),
                                               ResultFreer{&api_});
  if (!meta) return Fail();
  const MYSQL_FIELD* fields = api_.mysql_fetch_fields(meta.get());
  std::vector<std::string> columns;
  columns.reserve(count);
  for (unsigned i = 0; i < count; ++i)
    columns.emplace_back(fields[i].name);
  std::vector<ResultSet::Row> rows;
  if (!FetchRows(count, rows)) return false;
  result = ResultSet(std::move(columns), std::move(rows));
  return true;
}

bool PreparedStatement::FetchRows(unsigned columns, std::vector<ResultSet::Row>& rows) {
  MYSQL_STMT* stmt = stmt_.get();
  // Sized once, so the addresses stored in binds stay valid across every fetch.
  std::vector<Cell> cells(columns);
  std::vector<MYSQL_BIND> binds(columns);
  for (unsigned i = 0; i < columns; ++i) {
    // Every type is read as its text; strings and blobs as their bytes.
    binds[i].buffer_type = MYSQL_TYPE_STRING;
    binds[i].buffer = cells[i].buffer.data();
    binds[i].buffer_length = kInlineBytes;
    binds[i].length = &cells[i].length;
    binds[i].is_null = &cells[i].isNull;
    binds[i].error = &cells[i].truncated;
  }
  if (api_.mysql_stmt_bind_result(stmt, binds.data()) != 0) return Fail();
  for (;;) {
    const int status = api_.mysql_stmt_fetch(stmt);
    if (status == MYSQL_NO_DATA) return true;
    // Truncation is accepted because truncated columns are fetched again below.
    if (status != 0 && status != MYSQL_DATA_TRUNCATED) return Fail();
    ResultSet::Row row;
    row.reserve(columns);
    for (unsigned i = 0; i < columns; ++i) {
      const Cell& cell = cells[i];
      if (cell.isNull) {
        row.emplace_back(std::nullopt);
      } else if (cell.length <= kInlineBytes) {
        row.emplace_back(std::string(cell.buffer.data(), cell.length));
      } else {
        // A 300-byte value: the cell got its first 256 bytes with length 300, so a 300-byte string
        // is filled by fetching column i again from offset 0.
        std::string value(cell.length, '\0');
        unsigned long length = 0;
        MYSQL_BIND whole{};
        whole.buffer_type = MYSQL_TYPE_STRING;
        whole.buffer = value.data();
        whole.buffer_length = cell.length;
        whole.length = &length;
        if (api_.mysql_stmt_fetch_column(stmt, &whole, i, 0) != 0) return Fail();
        row.emplace_back(std::move(value));
      }
    }
    rows.push_back(std::move(row));
  }
}

}  // namespace db
