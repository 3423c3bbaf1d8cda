#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace db {

// Splits an update script into the statements that are sent to the server one by one, in order.
// Statements end with "^" (the semicolon is not a separator, so procedure and trigger bodies stay
// whole); a "SET TERM <separator>" statement switches the separator for the rest of the script and
// is not returned itself. A separator inside a quoted string or a comment does not count. Each
// statement comes back trimmed of surrounding blanks but otherwise as written; empty and
// comment-only statements are left out. A comment the server runs ("/*!...*/", "/*!40101 ...*/",
// "/*M!100100 ...*/") is code, not a comment: its statement is kept and a separator inside it
// counts. An unterminated quote or block comment runs to the end.
std::vector<std::string> SplitScript(std::string_view script);

}  // namespace db
