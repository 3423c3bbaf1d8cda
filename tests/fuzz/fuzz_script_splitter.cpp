// The update scripts' splitter: every statement it returns is a trimmed, non-empty piece of
// the script, in order, and holds more than comments (the server would get an empty query);
// a script that opens with a comment the server runs has its first statement begin there.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "db/ScriptSplitter.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool OpensExecutableComment(std::string_view text) {
  return text.starts_with("/*!") || text.starts_with("/*M!");
}

// Whether a statement is only comments and blanks, as the server reads comments: the text of
// "/*!...*/" and "/*M!...*/" is code.
bool OnlyComments(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::string_view rest = s.substr(i);
    if (IsBlank(s[i])) {
      ++i;
    } else if (OpensExecutableComment(rest)) {
      return false;
    } else if (rest.starts_with("/*")) {
      const auto close = s.find("*/", i + 2);
      if (close == std::string_view::npos) return true;
      i = close + 2;
    } else if (rest.starts_with('#') ||
               (rest.starts_with("--") &&
                (rest.size() == 2 || static_cast<unsigned char>(rest[2]) <= ' '))) {
      const auto lf = s.find('\n', i);
      if (lf == std::string_view::npos) return true;
      i = lf + 1;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> statements = db::SplitScript(script);
  std::size_t from = 0;
  for (const std::string& statement : statements) {
    FUZZ_CHECK(!statement.empty());
    FUZZ_CHECK(!IsBlank(statement.front()) && !IsBlank(statement.back()));
    const auto at = script.find(statement, from);
    FUZZ_CHECK(at != std::string_view::npos);
    from = at + statement.size();
    FUZZ_CHECK(!OnlyComments(statement));
  }
  const auto lead = script.find_first_not_of(" \t\r\n");
  if (lead != std::string_view::npos && OpensExecutableComment(script.substr(lead)))
    FUZZ_CHECK(!statements.empty() && script.substr(lead).starts_with(statements.front()));
  return 0;
}
