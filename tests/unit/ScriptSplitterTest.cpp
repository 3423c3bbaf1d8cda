/*
 * Checks db::SplitScript, which cuts a script into statements on a separator that is "^" by
 * default and that SET TERM can change. Separators inside quotes, backticks or comments are not
 * split on. Comments the server executes are kept as statements. Statements that are empty or hold
 * only comments are dropped, and blanks around each statement are trimmed. Tables of named cases
 * cover these rules, and further tests run a stored fuzz reproducer and a large generated script.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "db/ScriptSplitter.h"

namespace {

using Statements = std::vector<std::string>;

// SET TERM is taken only when a blank follows TERM and nothing but blanks or comments comes before
// the current separator; the SET TERM statement itself is never returned. With "$$" as the
// separator, a single "$" and a quoted '$$' do not split. A dash comment needs a blank or tab
// after "--", so "5--1" stays an expression. An unterminated quote or block comment runs to the
// end of the script.
TEST(ScriptSplitter, SplitsTrickyScripts) {
  const struct {
    const char* what;
    std::string script;
    Statements expected;
  } cases[] = {
      {"caret separates",
       "UPDATE a SET x = 1^UPDATE b SET y = 2",
       {"UPDATE a SET x = 1", "UPDATE b SET y = 2"}},
      {"semicolon does not",
       "UPDATE a SET x = 1;UPDATE b SET y = 2",
       {"UPDATE a SET x = 1;UPDATE b SET y = 2"}},
      {"SET TERM ; at the start",
       "SET TERM ;^\nUPDATE a SET x = 1;\nUPDATE b SET y = 2;\n",
       {"UPDATE a SET x = 1", "UPDATE b SET y = 2"}},
      {"SET TERM in the middle and back",
       "UPDATE a^SET TERM ;^UPDATE b;UPDATE c^d;SET TERM ^;UPDATE e^UPDATE f;g",
       {"UPDATE a", "UPDATE b", "UPDATE c^d", "UPDATE e", "UPDATE f;g"}},
      {"lower and mixed case, several blanks", "set term ;^a;Set\tTerm   ^;b^c", {"a", "b", "c"}},
      {"SET TERM after a comment, with a comment after it",
       "-- switch\nSET TERM ; /* now */^UPDATE a;UPDATE b",
       {"UPDATE a", "UPDATE b"}},
      {"no SET TERM without a blank and a separator",
       "SET TERM^SETTERM ;^SET TERMS ;^SET TERM ; x^UPDATE a;b",
       {"SET TERM", "SETTERM ;", "SET TERMS ;", "SET TERM ; x", "UPDATE a;b"}},
      {"multi-character separator",
       "SET TERM $$^SELECT 1 $ 2$$SELECT '$$' $$ SELECT 3^4",
       {"SELECT 1 $ 2", "SELECT '$$'", "SELECT 3^4"}},
      {"procedure body with semicolons",
       "CREATE PROCEDURE p()\nBEGIN\n  DECLARE n INT;\n  SET n = 1;\n  SELECT n;\nEND^CALL p()",
       {"CREATE PROCEDURE p()\nBEGIN\n  DECLARE n INT;\n  SET n = 1;\n  SELECT n;\nEND",
        "CALL p()"}},
      {"single quotes", "SELECT 'a^b'^2", {"SELECT 'a^b'", "2"}},
      {"double quotes", "SELECT \"a^b\"^2", {"SELECT \"a^b\"", "2"}},
      {"backticks", "SELECT `a^b`^2", {"SELECT `a^b`", "2"}},
      {"backslash escapes",
       "SELECT 'it\\'s ^', \"say \\\"^\\\"\"^2",
       {"SELECT 'it\\'s ^', \"say \\\"^\\\"\"", "2"}},
      {"escaped backslash closes the quote", "SELECT 'c:\\\\'^2", {"SELECT 'c:\\\\'", "2"}},
      {"no backslash escape in backticks", "SELECT `a\\`^2", {"SELECT `a\\`", "2"}},
      {"doubled quotes",
       "SELECT 'it''s ^', \"x\"\"^\", `y``^`^2",
       {"SELECT 'it''s ^', \"x\"\"^\", `y``^`", "2"}},
      {"dash comment", "SELECT 1 -- not ^ here\n, 2^3", {"SELECT 1 -- not ^ here\n, 2", "3"}},
      {"dash comment before a tab", "SELECT 1 --\t^\n^3", {"SELECT 1 --\t^", "3"}},
      {"two dashes without a blank are no comment", "SELECT 5--1^3", {"SELECT 5--1", "3"}},
      // The dashes end the statement that is sent, where the server takes them as a comment.
      {"two dashes right before the separator", "--^SELECT 1^", {"SELECT 1"}},
      {"two dashes ending a statement", "SELECT 1 --^SELECT 2", {"SELECT 1 --", "SELECT 2"}},
      {"two dashes before a longer separator", "SET TERM $$^--$$SELECT 1$$", {"SELECT 1"}},
      {"hash comment", "SELECT 1 # not ^ here\n^3", {"SELECT 1 # not ^ here", "3"}},
      {"block comment", "SELECT /* ^ \n ^ */ 1^3", {"SELECT /* ^ \n ^ */ 1", "3"}},
      {"comment-only statements dropped",
       "UPDATE a^-- only a note\n^ /* block */ ^# hash^\n^UPDATE b",
       {"UPDATE a", "UPDATE b"}},
      {"leading comment kept inside a statement", "-- header\nUPDATE a^", {"-- header\nUPDATE a"}},
      {"trailing separators and blank lines",
       "\n\nUPDATE a^^\n  \t^\r\n\nUPDATE b^\n^\n",
       {"UPDATE a", "UPDATE b"}},
      {"CRLF script",
       "UPDATE a\r\n  SET x = 1^\r\nSELECT 1 -- note\r\n^\r\nUPDATE b\r\n  SET y = 2^\r\n",
       {"UPDATE a\r\n  SET x = 1", "SELECT 1 -- note", "UPDATE b\r\n  SET y = 2"}},
      {"parameter markers are text",
       "UPDATE a SET b = :name WHERE c = ':x'^",
       {"UPDATE a SET b = :name WHERE c = ':x'"}},
      {"unterminated quote runs to the end",
       "UPDATE a^UPDATE b SET c = 'x^UPDATE d^",
       {"UPDATE a", "UPDATE b SET c = 'x^UPDATE d^"}},
      {"unterminated block comment runs to the end",
       "UPDATE a /* open ^ UPDATE b^",
       {"UPDATE a /* open ^ UPDATE b^"}},
      {"empty script", "", {}},
      {"whitespace-only script", " \t\r\n\r\n ", {}},
  };
  // The case's name is printed with any mismatch.
  for (const auto& c : cases)
    EXPECT_EQ(db::SplitScript(c.script), c.expected) << c.what;
}

// "/*!...*/" and "/*M!...*/" hold code the server runs; dumps are full of them.
TEST(ScriptSplitter, KeepsCommentsTheServerRuns) {
  const struct {
    const char* what;
    std::string script;
    Statements expected;
  } cases[] = {
      {"versioned, alone",
       "/*!40101 SET NAMES utf8mb4 */^UPDATE a",
       {"/*!40101 SET NAMES utf8mb4 */", "UPDATE a"}},
      {"followed by a semicolon",
       "/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;^\n"
       "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE */;^",
       {"/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;",
        "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE */;"}},
      {"without a version", "/*! SET NAMES utf8 */^", {"/*! SET NAMES utf8 */"}},
      {"MariaDB's", "/*M!100616 SET NOTE_VERBOSITY=0 */^", {"/*M!100616 SET NOTE_VERBOSITY=0 */"}},
      {"semicolon-separated dump lines",
       "SET TERM ;^/*!40101 SET NAMES utf8mb4 */;\n/*M!999999\\- enable the sandbox mode */;\n"
       "/*!40014 SET FOREIGN_KEY_CHECKS=0 */;\nUPDATE a;",
       {"/*!40101 SET NAMES utf8mb4 */", "/*M!999999\\- enable the sandbox mode */",
        "/*!40014 SET FOREIGN_KEY_CHECKS=0 */", "UPDATE a"}},
      {"a trigger body inside, with its own separator",
       "SET TERM ;;^/*!50003 CREATE*/ /*!50003 TRIGGER t BEFORE INSERT ON a FOR EACH ROW BEGIN "
       "SET NEW.x = 1; SET NEW.y = 2; END */;;\nUPDATE a;;",
       {"/*!50003 CREATE*/ /*!50003 TRIGGER t BEFORE INSERT ON a FOR EACH ROW BEGIN SET NEW.x = "
        "1; SET NEW.y = 2; END */",
        "UPDATE a"}},
      {"a plain comment before it",
       "/* note */ /*!40101 SET x = 1 */^",
       {"/* note */ /*!40101 SET x = 1 */"}},
      {"quotes inside are quotes",
       "/*!40101 SET @x = '^ */' */^SELECT 1",
       {"/*!40101 SET @x = '^ */' */", "SELECT 1"}},
      {"a comment inside",
       "/*!40101 SET @x = 1 /* ^ */ */^SELECT 1",
       {"/*!40101 SET @x = 1 /* ^ */ */", "SELECT 1"}},
      // The server takes these as plain comments: nothing to run.
      {"plain, hint and lower-case m comments",
       "/* plain */^/*+ NO_RANGE_OPTIMIZATION(t) */^/*m!100100 SET x = 1 */^UPDATE a",
       {"UPDATE a"}},
      {"a hint inside a statement",
       "SELECT /*+ MAX_EXECUTION_TIME(1) */ 1^",
       {"SELECT /*+ MAX_EXECUTION_TIME(1) */ 1"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(db::SplitScript(c.script), c.expected) << c.what;
}

// The reproducer file comes from the test data folder and must yield exactly one statement, with
// no empty query before or after it.
TEST(ScriptSplitter, FuzzReproducerSendsNoEmptyQuery) {
  EXPECT_EQ(db::SplitScript(
                testsupport::ReadFile(std::string(ATUALIZADOR_TEST_DATA) + "/reproducers/split-1")),
            Statements{"SELECT 1"});
}

// The big value repeats "x^;\n" 2^18 = 262144 times, so it is 1 MiB. Every statement also carries
// a quoted 'a^b;c' and a ":p" marker. A split inside any of them would add entries and shift the
// indices checked around kBig = 12345.
TEST(ScriptSplitter, SplitsLargeGeneratedScript) {
  constexpr int kCount = 20000;
  constexpr int kBig = 12345;
  const auto statement = [](int n) {
    return "INSERT INTO t VALUES (" + std::to_string(n) + ", 'a^b;c', :p)";
  };
  // One statement carries a 1 MB value full of separators.
  std::string bigValue;
  for (int k = 0; k < (1 << 18); ++k)
    bigValue += "x^;\n";
  const std::string big = "INSERT INTO blob VALUES ('" + bigValue + "')";

  std::string script;
  for (int n = 0; n < kCount; ++n) {
    script += n == kBig ? big : statement(n);
    script += "^\r\n";
  }

  const auto statements = db::SplitScript(script);
  // Exactly kCount statements means the "^\r\n" after each one yields one cut and no empty
  // statement.
  ASSERT_EQ(statements.size(), static_cast<std::size_t>(kCount));
  EXPECT_EQ(statements.front(), statement(0));
  EXPECT_EQ(statements[kBig - 1], statement(kBig - 1));
  EXPECT_EQ(statements[kBig], big);
  EXPECT_EQ(statements[kBig + 1], statement(kBig + 1));
  EXPECT_EQ(statements.back(), statement(kCount - 1));
}

}  // namespace
