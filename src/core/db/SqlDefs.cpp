/*
 * Builds SQL text, as lines, for a named table: a select, and the delete, insert, modify and
 * refresh statements that apply cached changes. Parameters are a column name with a leading colon,
 * and key columns are matched through ":OLD_" parameters. CreateSQL is the entry point: it stores
 * the select in the query and, when the query has an update object and key fields, fills that
 * object's four statements. GetWhereIndexes and GetFieldList are the shared pieces those
 * statements are put together from.
 */
#include "db/SqlDefs.h"

#include "text/Text.h"

namespace db {
namespace {

// Lines longer than this are broken after the next field of a column list.
constexpr std::size_t kFieldListWidth = 70;

// A table name or clause that trims to nothing counts as absent.
bool Blank(std::string_view s) {
  return text::Trim(s).empty();
}

// The entries with ", " between them and one space after the last.
std::string JoinColumns(const std::vector<std::string>& names) {
  // {"a", "b"} gives "a, b " with a trailing space; an empty list gives "", which Blank treats as
  // absent, so the order fallback below moves on to its next source.
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    joined += names[i];
    joined += i + 1 < names.size() ? ", " : " ";
  }
  return joined;
}

}  // namespace

std::optional<SqlLines> SqlDefs::Get_Select(std::string_view TableName,
                                            const std::vector<std::string>& fields,
                                            const std::vector<std::string>& indexes,
                                            const std::vector<std::string>& ordem,
                                            std::string_view where, std::string_view order) const {
  if (Blank(TableName)) return std::nullopt;
  const std::string columns = JoinColumns(fields.empty() ? std::vector<std::string>{"*"} : fields);
  SqlLines lines{"SELECT " + columns + " FROM " + std::string(TableName)};
  if (!Blank(where)) lines.push_back("WHERE " + std::string(where));
  // The explicit order wins, then the ordem columns, then the key columns; with all three empty no
  // ORDER BY line is written.
  std::string orderBy(order);
  if (Blank(orderBy)) orderBy = JoinColumns(ordem);
  if (Blank(orderBy)) orderBy = JoinColumns(indexes);
  if (!Blank(orderBy)) lines.push_back("ORDER BY " + orderBy);
  return lines;
}

SqlLines SqlDefs::GetWhereIndexes(std::string_view TableName,
                                  const std::vector<std::string>& Indexes) const {
  SqlLines lines;
  // No keys give no lines, which is why the delete and modify builders check for keys themselves
  // rather than emit a statement without WHERE.
  if (Indexes.empty()) return lines;
  lines.emplace_back("WHERE");
  for (std::size_t i = 0; i < Indexes.size(); ++i) {
    if (i > 0) lines.emplace_back("AND");
    // For table t and key id this gives "(t.id = :OLD_id)", matched against the row's previous key
    // value.
    lines.push_back("(" + std::string(TableName) + "." + Indexes[i] + " = :OLD_" + Indexes[i] +
                    ")");
  }
  return lines;
}

SqlLines SqlDefs::GetFieldList(std::string_view prefix, std::string_view marker,
                               const std::vector<std::string>& Fields) const {
  SqlLines lines;
  // The list opens with "  (". Continuation lines start with three spaces to sit under the first
  // field; an empty field list gives "  ()".
  std::string buffer = "  (";
  for (std::size_t i = 0; i < Fields.size(); ++i) {
    const bool last = i + 1 == Fields.size();
    buffer.append(prefix).append(marker).append(Fields[i]);
    if (!last) buffer += ", ";
    // A line is cut only after a separator and never after the last field, so a line may run past
    // 70 characters by one field, and the closing ")" always follows a field.
    if (!last && buffer.size() > kFieldListWidth) {
      lines.push_back(buffer);
      buffer = "   ";
    }
  }
  lines.push_back(buffer + ")");
  return lines;
}

SqlLines SqlDefs::GetUpdateSQL_Delete(std::string_view TableName,
                                      const std::vector<std::string>& Indexes) const {
  // An empty result stands for "no delete", never for a delete of every row.
  if (Blank(TableName) || Indexes.empty()) return {};
  SqlLines lines{"DELETE FROM " + std::string(TableName)};
  const SqlLines where = GetWhereIndexes(TableName, Indexes);
  lines.insert(lines.end(), where.begin(), where.end());
  return lines;
}

SqlLines SqlDefs::GetUpdateSQL_Insert(std::string_view TableName,
                                      const std::vector<std::string>& Fields,
                                      const std::vector<std::string>& /*Indexes*/) const {
  if (Blank(TableName)) return {};
  SqlLines lines{"INSERT INTO " + std::string(TableName)};
  // Columns are qualified by the table (t.a), while values are bare markers (:a), so both lists
  // wrap at the same field positions only when their lengths allow.
  const SqlLines columns = GetFieldList(std::string(TableName) + ".", "", Fields);
  lines.insert(lines.end(), columns.begin(), columns.end());
  lines.emplace_back("VALUES");
  const SqlLines values = GetFieldList("", ":", Fields);
  lines.insert(lines.end(), values.begin(), values.end());
  return lines;
}

SqlLines SqlDefs::GetUpdateSQL_Modify(std::string_view TableName,
                                      const std::vector<std::string>& Fields,
                                      const std::vector<std::string>& Indexes) const {
  if (Blank(TableName) || Fields.empty() || Indexes.empty()) return {};
  SqlLines lines{"UPDATE " + std::string(TableName) + " SET"};
  for (std::size_t i = 0; i < Fields.size(); ++i) {
    lines.push_back("  " + Fields[i] + " = :" + Fields[i] + (i + 1 < Fields.size() ? "," : ""));
  }
  const SqlLines where = GetWhereIndexes(TableName, Indexes);
  lines.insert(lines.end(), where.begin(), where.end());
  return lines;
}

SqlLines SqlDefs::GetUpdateSQL_Refresh(std::string_view TableName,
                                       const std::vector<std::string>& AutoInc) const {
  if (Blank(TableName) || AutoInc.empty()) return {};
  const std::string table(TableName);
  // A NULL old key marks a row just inserted, found through last_insert_id(); otherwise the row is
  // found by its old key.
  const std::string& field = AutoInc.front();
  const std::string column = table + "." + field;
  return {"SELECT * FROM " + table, "WHERE",
          "((:OLD_" + field + " IS NULL AND " + column + " = (SELECT last_insert_id())) OR (" +
              column + " = :OLD_" + field + "))"};
}

bool CreateSQL(SqlQuery& query, const std::vector<std::string>& fields,
               const std::vector<std::string>& indexes, const std::vector<std::string>& autoInc,
               const std::vector<std::string>& ordem, std::string_view where) {
  const SqlDefs defs;
  std::optional<SqlLines> select = defs.Get_Select(query.name, fields, indexes, ordem, where, "");
  if (!select) return false;
  // The query's SQL is replaced only when the select could be built; a blank name leaves the query
  // as it was.
  query.sql = std::move(*select);
  // Without key fields the update object's earlier statements are left as they were.
  if (query.updateObject && !indexes.empty()) {
    UpdateSql& update = *query.updateObject;
    update.deleteSql = defs.GetUpdateSQL_Delete(query.name, indexes);
    // "All columns" names none that an insert or a modify could list.
    update.insertSql =
        fields.empty() ? SqlLines{} : defs.GetUpdateSQL_Insert(query.name, fields, indexes);
    update.modifySql = defs.GetUpdateSQL_Modify(query.name, fields, indexes);
    update.refreshSql = defs.GetUpdateSQL_Refresh(query.name, autoInc);
  }
  return true;
}

}  // namespace db
