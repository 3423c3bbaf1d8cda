/*
 * Checks the SQL text that db::SqlDefs builds as lists of lines: a SELECT with optional WHERE and
 * ORDER BY lines, and the delete, modify, refresh and insert statements. It also checks how
 * db::CreateSQL writes that text into a query and its optional update object. Most tests are
 * tables of cases compared line by line, so a single moved space fails them. The CreateSQL tests
 * compare the update object with direct kDefs calls, so both routes must give the same text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "db/SqlDefs.h"

namespace {

using db::SqlLines;
using Names = std::vector<std::string>;

// One const instance serves every test, and only const members are called on it.
const db::SqlDefs kDefs;

// A blank WHERE or order text counts as absent. Non-blank order text wins over the order list,
// which wins over the keys. A clause built from a list ends in a space ("ORDER BY codigo, item "),
// while one taken from text does not.
TEST(SqlDefsSelect, ColumnsFilterAndSortClause) {
  // The five inputs after the name go to Get_Select in this order: fields, keys, order list, WHERE
  // text, order text.
  const struct {
    const char* name;
    Names fields;
    Names indexes;
    Names ordem;
    std::string where;
    std::string order;
    SqlLines expected;
  } cases[] = {
      {"columns then two spaces before FROM",
       {"codigo", "nome"},
       {},
       {},
       "",
       "",
       {"SELECT codigo, nome  FROM tbl_x"}},
      {"no columns means all", {}, {}, {}, "", "", {"SELECT *  FROM tbl_x"}},
      {"where text kept as given",
       {"codigo"},
       {},
       {},
       " ativo = 1 ",
       "",
       {"SELECT codigo  FROM tbl_x", "WHERE  ativo = 1 "}},
      {"blank where gives no WHERE line",
       {"codigo"},
       {},
       {},
       "  \t",
       "",
       {"SELECT codigo  FROM tbl_x"}},
      {"order text wins over the order list and the keys",
       {"codigo"},
       {"codigo"},
       {"nome"},
       "",
       "nome desc",
       {"SELECT codigo  FROM tbl_x", "ORDER BY nome desc"}},
      {"order list wins over the keys",
       {"codigo"},
       {"codigo"},
       {"nome", "codigo"},
       "",
       " ",
       {"SELECT codigo  FROM tbl_x", "ORDER BY nome, codigo "}},
      {"keys sort when nothing else does",
       {"codigo"},
       {"codigo", "item"},
       {},
       "",
       "",
       {"SELECT codigo  FROM tbl_x", "ORDER BY codigo, item "}},
      {"where before order",
       {},
       {"codigo"},
       {},
       "codigo > 3",
       "",
       {"SELECT *  FROM tbl_x", "WHERE codigo > 3", "ORDER BY codigo "}},
  };
  for (const auto& c : cases) {
    const std::optional<SqlLines> lines =
        kDefs.Get_Select("tbl_x", c.fields, c.indexes, c.ordem, c.where, c.order);
    ASSERT_TRUE(lines.has_value()) << c.name;
    EXPECT_EQ(*lines, c.expected) << c.name;
  }
}

// A blank or whitespace-only table gives no list at all, not an empty one.
TEST(SqlDefsSelect, BlankTableNameGivesNoList) {
  for (const char* table : {"", "   ", "\t"})
    EXPECT_EQ(kDefs.Get_Select(table, {"codigo"}, {}, {}, "", ""), std::nullopt) << table;
}

// Key conditions compare with ":OLD_" parameters, while assigned and inserted values use the plain
// ":" names. Each key condition sits in its own parentheses, with "AND" on a line of its own.
// Refresh finds the row by the old value, or by last_insert_id() when the old value is NULL, as
// after an insert.
TEST(SqlDefsStatements, DeleteModifyAndRefresh) {
  const struct {
    const char* name;
    SqlLines actual;
    SqlLines expected;
  } cases[] = {
      {"delete by two keys",
       kDefs.GetUpdateSQL_Delete("tbl_x", {"codigo", "item"}),
       {"DELETE FROM tbl_x", "WHERE", "(tbl_x.codigo = :OLD_codigo)", "AND",
        "(tbl_x.item = :OLD_item)"}},
      {"delete by one key",
       kDefs.GetUpdateSQL_Delete("tbl_x", {"codigo"}),
       {"DELETE FROM tbl_x", "WHERE", "(tbl_x.codigo = :OLD_codigo)"}},
      {"modify of the key itself",
       kDefs.GetUpdateSQL_Modify("tbl_x", {"a"}, {"a"}),
       {"UPDATE tbl_x SET", "  a = :a", "WHERE", "(tbl_x.a = :OLD_a)"}},
      {"modify assigns every field, keys included",
       kDefs.GetUpdateSQL_Modify("tbl_x", {"codigo", "nome", "preco"}, {"codigo"}),
       {"UPDATE tbl_x SET", "  codigo = :codigo,", "  nome = :nome,", "  preco = :preco", "WHERE",
        "(tbl_x.codigo = :OLD_codigo)"}},
      {"refresh by old key or last insert id",
       kDefs.GetUpdateSQL_Refresh("tbl_x", {"id"}),
       {"SELECT * FROM tbl_x", "WHERE",
        "((:OLD_id IS NULL AND tbl_x.id = (SELECT last_insert_id())) OR (tbl_x.id = :OLD_id))"}},
      {"refresh uses only the first auto-increment field",
       kDefs.GetUpdateSQL_Refresh("tbl_y", {"seq", "id"}),
       {"SELECT * FROM tbl_y", "WHERE",
        "((:OLD_seq IS NULL AND tbl_y.seq = (SELECT last_insert_id())) OR (tbl_y.seq = "
        ":OLD_seq))"}},
      {"insert lists columns and parameters; keys take no part",
       kDefs.GetUpdateSQL_Insert("tbl_x", {"codigo", "nome"}, {"item"}),
       {"INSERT INTO tbl_x", "  (tbl_x.codigo, tbl_x.nome)", "VALUES", "  (:codigo, :nome)"}},
      {"insert without fields",
       kDefs.GetUpdateSQL_Insert("tbl_x", {}, {}),
       {"INSERT INTO tbl_x", "  ()", "VALUES", "  ()"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.actual, c.expected) << c.name;
}

// A delete or modify without a key would reach every row, a refresh without an auto-increment
// field could find none: no statement at all is the only safe text.
TEST(SqlDefsStatements, NothingThatCouldReachEveryRowOrHasNoTable) {
  // A case passes only when its list is empty; a table name of blanks alone, as in the refresh
  // case, counts as no table.
  const struct {
    const char* name;
    SqlLines actual;
  } cases[] = {
      {"delete without keys", kDefs.GetUpdateSQL_Delete("tbl_x", {})},
      {"modify without keys", kDefs.GetUpdateSQL_Modify("tbl_x", {"nome"}, {})},
      {"modify without fields", kDefs.GetUpdateSQL_Modify("tbl_x", {}, {"codigo"})},
      {"refresh without auto-increment field", kDefs.GetUpdateSQL_Refresh("tbl_x", {})},
      {"delete without table", kDefs.GetUpdateSQL_Delete("", {"codigo"})},
      {"insert without table", kDefs.GetUpdateSQL_Insert("", {"codigo"}, {"codigo"})},
      {"modify without table", kDefs.GetUpdateSQL_Modify("", {"codigo"}, {"codigo"})},
      {"refresh without table", kDefs.GetUpdateSQL_Refresh(" ", {"codigo"})},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(c.actual.empty()) << c.name;
}

// Column lists break once a line passes 70 characters, never at 70 or fewer.
TEST(SqlDefsStatements, ColumnListWrapsPastSeventyCharacters) {
  // With "t." each item takes 12 characters plus ", ", so four items reach 59 and only the closing
  // last field takes the line to 72. With "tbl_x." each item takes 16, so four reach 75 and the
  // list breaks after the fourth.
  const Names five{"campo00001", "campo00002", "campo00003", "campo00004", "campo00005"};
  // The width counts the trailing ", ". "  (t." plus 63 letters plus ", " is exactly 70 and stays
  // on the line, while 64 letters make 71 and break. "  (:" plus 64 letters plus ", " is again 70,
  // so the parameter line stays whole.
  const struct {
    const char* name;
    const char* table;
    Names fields;
    SqlLines expected;
  } cases[] = {
      {"exactly 70 stays on the line",
       "t",
       {std::string(63, 'a'), "b"},
       {"INSERT INTO t", "  (t." + std::string(63, 'a') + ", t.b)", "VALUES",
        "  (:" + std::string(63, 'a') + ", :b)"}},
      {"71 breaks after the field; the parameters reach 70 and stay",
       "t",
       {std::string(64, 'a'), "b"},
       {"INSERT INTO t", "  (t." + std::string(64, 'a') + ", ", "   t.b)", "VALUES",
        "  (:" + std::string(64, 'a') + ", :b)"}},
      {"the last field never breaks",
       "t",
       {std::string(90, 'a')},
       {"INSERT INTO t", "  (t." + std::string(90, 'a') + ")", "VALUES",
        "  (:" + std::string(90, 'a') + ")"}},
      {"past 70 only with the last field",
       "t",
       five,
       {"INSERT INTO t", "  (t.campo00001, t.campo00002, t.campo00003, t.campo00004, t.campo00005)",
        "VALUES", "  (:campo00001, :campo00002, :campo00003, :campo00004, :campo00005)"}},
      {"a longer prefix breaks the column list only",
       "tbl_x",
       five,
       {"INSERT INTO tbl_x",
        "  (tbl_x.campo00001, tbl_x.campo00002, tbl_x.campo00003, tbl_x.campo00004, ",
        "   tbl_x.campo00005)", "VALUES",
        "  (:campo00001, :campo00002, :campo00003, :campo00004, :campo00005)"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kDefs.GetUpdateSQL_Insert(c.table, c.fields, {}), c.expected) << c.name;
}

TEST(SqlDefsStatements, TwentyColumnsOfTenWrapIntoSeveralLines) {
  Names fields;
  for (int i = 0; i < 20; ++i)
    fields.push_back("coluna" + std::to_string(1000 + i));
  const SqlLines lines = kDefs.GetUpdateSQL_Insert("tbl_x", fields, {});
  // "VALUES" splits the result: the column list runs from after the "INSERT INTO" line up to it,
  // and the parameter list from after it to the end.
  const auto values = std::find(lines.begin(), lines.end(), "VALUES");
  ASSERT_NE(values, lines.end());
  for (const SqlLines& list :
       {SqlLines(lines.begin() + 1, values), SqlLines(values + 1, lines.end())}) {
    ASSERT_GT(list.size(), 2u);
    std::string joined;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string& line = list[i];
      const bool last = i + 1 == list.size();
      // rfind at position 0 is a starts-with test: "  (" opens the first line, and three spaces
      // open each continuation.
      EXPECT_EQ(line.rfind(i == 0 ? "  (" : "   ", 0), 0u) << line;
      if (i > 0) {
        EXPECT_NE(line[3], ' ') << line;
      }
      if (!last) {
        EXPECT_GT(line.size(), 70u) << line;
        EXPECT_EQ(line.substr(line.size() - 2), ", ") << line;
      }
      EXPECT_EQ(line.back() == ')', last) << line;
      // Dropping the opening or the indent leaves the items back to back for the order check.
      joined += line.substr(3);
    }
    // Every column once, in order.
    std::size_t at = 0;
    for (const std::string& field : fields) {
      // Each search starts where the previous name was found, so a name out of order is reported
      // as missing.
      at = joined.find(field, at);
      EXPECT_NE(at, std::string::npos) << field;
    }
  }
  // Each "tbl_x.colunaNNNN" item takes 18 characters with ", ". Three reach 57 and four reach 75,
  // so the first break follows the fourth column.
  EXPECT_EQ(lines[1],
            "  (tbl_x.coluna1000, tbl_x.coluna1001, tbl_x.coluna1002, tbl_x.coluna1003, ");
  // Parameter items take 13 characters: five reach 68 and six reach 81, so each line holds six.
  // That puts eighteen on three lines and leaves the last two for the final line.
  EXPECT_EQ(lines.back(), "   :coluna1018, :coluna1019)");
}

// The select and all four update statements hold "old" markers, so a test can see which parts
// CreateSQL replaced. The positional values follow the delete, insert, modify, refresh order that
// the tests read back.
db::SqlQuery QueryWithUpdateObject(const std::string& name) {
  db::UpdateSql previous{{"old delete"}, {"old insert"}, {"old modify"}, {"old refresh"}};
  return db::SqlQuery{name, {"old select"}, previous};
}

TEST(SqlDefsCreateSQL, FillsTheSelectAndTheUpdateObject) {
  db::SqlQuery query = QueryWithUpdateObject("tbl_x");
  // CreateSQL takes fields, keys, auto-increment fields, order list and WHERE text. With no order
  // list, the keys sort the select.
  ASSERT_TRUE(db::CreateSQL(query, {"codigo", "nome"}, {"codigo"}, {"codigo"}, {}, "ativo = 1"));
  EXPECT_EQ(query.sql,
            (SqlLines{"SELECT codigo, nome  FROM tbl_x", "WHERE ativo = 1", "ORDER BY codigo "}));
  ASSERT_TRUE(query.updateObject);
  EXPECT_EQ(query.updateObject->deleteSql, kDefs.GetUpdateSQL_Delete("tbl_x", {"codigo"}));
  EXPECT_EQ(query.updateObject->insertSql,
            (SqlLines{"INSERT INTO tbl_x", "  (tbl_x.codigo, tbl_x.nome)", "VALUES",
                      "  (:codigo, :nome)"}));
  EXPECT_EQ(query.updateObject->modifySql,
            (SqlLines{"UPDATE tbl_x SET", "  codigo = :codigo,", "  nome = :nome", "WHERE",
                      "(tbl_x.codigo = :OLD_codigo)"}));
  EXPECT_EQ(query.updateObject->refreshSql, kDefs.GetUpdateSQL_Refresh("tbl_x", {"codigo"}));
}

TEST(SqlDefsCreateSQL, OrderListSortsTheSelect) {
  db::SqlQuery query{"tbl_x", {}, std::nullopt};
  ASSERT_TRUE(db::CreateSQL(query, {"codigo"}, {"codigo"}, {}, {"nome"}, ""));
  EXPECT_EQ(query.sql, (SqlLines{"SELECT codigo  FROM tbl_x", "ORDER BY nome "}));
}

// Without keys the select is still rebuilt, but all four old statements stay. A query without an
// update object does not get one.
TEST(SqlDefsCreateSQL, UpdateObjectUntouchedWithoutKeysAbsentWhenThereIsNone) {
  db::SqlQuery withoutKeys = QueryWithUpdateObject("tbl_x");
  ASSERT_TRUE(db::CreateSQL(withoutKeys, {"codigo"}, {}, {"codigo"}, {}, ""));
  EXPECT_EQ(withoutKeys.sql, SqlLines{"SELECT codigo  FROM tbl_x"});
  EXPECT_EQ(withoutKeys.updateObject->deleteSql, SqlLines{"old delete"});
  EXPECT_EQ(withoutKeys.updateObject->insertSql, SqlLines{"old insert"});
  EXPECT_EQ(withoutKeys.updateObject->modifySql, SqlLines{"old modify"});
  EXPECT_EQ(withoutKeys.updateObject->refreshSql, SqlLines{"old refresh"});

  db::SqlQuery withoutObject{"tbl_x", {"old select"}, std::nullopt};
  ASSERT_TRUE(db::CreateSQL(withoutObject, {"codigo"}, {"codigo"}, {"codigo"}, {}, ""));
  EXPECT_EQ(withoutObject.sql, (SqlLines{"SELECT codigo  FROM tbl_x", "ORDER BY codigo "}));
  EXPECT_FALSE(withoutObject.updateObject);
}

// Without an auto-increment field, refresh is emptied instead of keeping its old text, while
// delete is still built from the keys.
TEST(SqlDefsCreateSQL, RefreshClearedWithoutAutoIncrementField) {
  db::SqlQuery query = QueryWithUpdateObject("tbl_x");
  ASSERT_TRUE(db::CreateSQL(query, {"codigo"}, {"codigo"}, {}, {}, ""));
  EXPECT_TRUE(query.updateObject->refreshSql.empty());
  EXPECT_FALSE(query.updateObject->deleteSql.empty());
}

// "All columns" names none: a "*" in an insert or modify would be invalid SQL.
TEST(SqlDefsCreateSQL, AllColumnsLeaveInsertAndModifyEmpty) {
  db::SqlQuery query = QueryWithUpdateObject("tbl_x");
  const Names noFields;
  // No fields selects "*", which leaves nothing to list, so insert and modify are emptied. Delete
  // and refresh need only the keys and the auto-increment field, so they are still built.
  ASSERT_TRUE(db::CreateSQL(query, noFields, {"codigo"}, {"codigo"}, {}, ""));
  EXPECT_EQ(query.sql, (SqlLines{"SELECT *  FROM tbl_x", "ORDER BY codigo "}));
  EXPECT_EQ(query.updateObject->deleteSql, kDefs.GetUpdateSQL_Delete("tbl_x", {"codigo"}));
  EXPECT_TRUE(query.updateObject->insertSql.empty());
  EXPECT_TRUE(query.updateObject->modifySql.empty());
  EXPECT_EQ(query.updateObject->refreshSql, kDefs.GetUpdateSQL_Refresh("tbl_x", {"codigo"}));
}

// A blank name makes CreateSQL return false and leaves the select and the update object as they
// were.
TEST(SqlDefsCreateSQL, BlankNameIsRefusedAndTouchesNothing) {
  for (const char* name : {"", "  "}) {
    db::SqlQuery query = QueryWithUpdateObject(name);
    EXPECT_FALSE(db::CreateSQL(query, {"codigo"}, {"codigo"}, {"codigo"}, {}, "")) << name;
    EXPECT_EQ(query.sql, SqlLines{"old select"});
    EXPECT_EQ(query.updateObject->deleteSql, SqlLines{"old delete"});
    EXPECT_EQ(query.updateObject->refreshSql, SqlLines{"old refresh"});
  }
}

}  // namespace
