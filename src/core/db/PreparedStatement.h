#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/ClientApi.h"
#include "db/Connection.h"

namespace db {

// One server-side prepared statement, closed when the object goes. Values reach the server as
// bound parameters, never as statement text, and every column comes back byte for byte, so a
// binary value survives unchanged. Failures are values: the call returns false and
// ErrorCode()/Error() say why.
class PreparedStatement {
 public:
  // The connection, and the library it calls through api, must outlive the statement.
  PreparedStatement(const ClientApi& api, MYSQL* mysql);
  ~PreparedStatement();
  PreparedStatement(const PreparedStatement&) = delete;
  PreparedStatement& operator=(const PreparedStatement&) = delete;

  bool Prepare(std::string_view sql);
  // Runs the statement with one value for each "?" marker, in order.
  bool Execute(const std::vector<Value>& params);
  // The rows of the result of the last Execute; an empty result for a statement without one.
  bool Fetch(ResultSet& result);
  // Rows changed by the last Execute.
  std::uint64_t AffectedRows() const;

  unsigned ErrorCode() const { return errorCode_; }
  const std::string& Error() const { return error_; }

 private:
  bool Fail();
  bool FailWith(unsigned code, std::string text);
  bool FetchRows(unsigned columns, std::vector<ResultSet::Row>& rows);

  struct StmtCloser {
    const ClientApi* api;
    void operator()(MYSQL_STMT* stmt) const;
  };
  const ClientApi& api_;
  MYSQL* mysql_;
  std::unique_ptr<MYSQL_STMT, StmtCloser> stmt_{nullptr, StmtCloser{&api_}};
  // The bound values must stay put until the statement has run.
  std::vector<Value> params_;
  unsigned errorCode_ = 0;
  std::string error_;
};

}  // namespace db
