#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// SQL text as its lines, in order.
using SqlLines = std::vector<std::string>;

// The statements with which cached changes of a query reach its table.
struct UpdateSql {
  SqlLines deleteSql;
  SqlLines insertSql;
  SqlLines modifySql;
  SqlLines refreshSql;
};

// A query named after its table, with the update statements when it has an update object.
struct SqlQuery {
  std::string name;
  SqlLines sql;
  std::optional<UpdateSql> updateObject;
};

// Writes the select statement of a table and the four statements that apply cached changes
// to it. Parameters are named after their column with a leading colon; the previous value of
// a key column is "OLD_" and the column name. A statement that would reach every row (a
// delete or modify without key fields) is never written: those give no lines.
class SqlDefs {
 public:
  // No lines at all when the table name is blank. An empty field list stands for all columns
  // ("*").
  std::optional<SqlLines> Get_Select(std::string_view TableName,
                                     const std::vector<std::string>& fields,
                                     const std::vector<std::string>& indexes,
                                     const std::vector<std::string>& ordem, std::string_view where,
                                     std::string_view order) const;

  // Every one of these gives no lines for an empty table name.
  // Needs at least one key field.
  SqlLines GetUpdateSQL_Delete(std::string_view TableName,
                               const std::vector<std::string>& Indexes) const;
  // The key fields take no part: every field is inserted.
  SqlLines GetUpdateSQL_Insert(std::string_view TableName, const std::vector<std::string>& Fields,
                               const std::vector<std::string>& Indexes) const;
  // Needs at least one field and one key field; key fields are assigned too.
  SqlLines GetUpdateSQL_Modify(std::string_view TableName, const std::vector<std::string>& Fields,
                               const std::vector<std::string>& Indexes) const;
  // Finds a row by its old key, or a row just inserted through the server's last insert id.
  // Needs an auto-increment field; only the first is used.
  SqlLines GetUpdateSQL_Refresh(std::string_view TableName,
                                const std::vector<std::string>& AutoInc) const;

 private:
  SqlLines GetWhereIndexes(std::string_view TableName,
                           const std::vector<std::string>& Indexes) const;
  SqlLines GetFieldList(std::string_view prefix, std::string_view marker,
                        const std::vector<std::string>& Fields) const;
};

// Fills a query, named after its table, with its select statement and, when it has an update
// object and key fields, that object's statements. An empty field list means all columns:
// the select reads "*", and the insert and modify statements, which need the columns by
// name, are left empty. False, with the query untouched, when its name is blank.
bool CreateSQL(SqlQuery& query, const std::vector<std::string>& fields,
               const std::vector<std::string>& indexes, const std::vector<std::string>& autoInc,
               const std::vector<std::string>& ordem, std::string_view where);

}  // namespace db
