#include "db/ScriptSplitter.h"

#include <algorithm>
#include <optional>

namespace db {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";

bool IsBlank(char ch) {
  return kBlanks.find(ch) != std::string_view::npos;
}

bool StartsWithNoCase(std::string_view text, std::string_view lowerWord) {
  if (text.size() < lowerWord.size()) return false;
  return std::equal(lowerWord.begin(), lowerWord.end(), text.begin(), [](char word, char ch) {
    return word == (ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch);
  });
}

std::size_t SkipBlanks(std::string_view text, std::size_t pos) {
  const auto next = text.find_first_not_of(kBlanks, pos);
  return next == std::string_view::npos ? text.size() : next;
}

// The separator named by "SET TERM <separator>", or nothing when `code` is not such a statement.
// `code` starts and ends with a non-blank character.
std::optional<std::string_view> NewSeparator(std::string_view code) {
  constexpr std::string_view kSet = "set";
  constexpr std::string_view kTerm = "term";
  if (!StartsWithNoCase(code, kSet)) return std::nullopt;
  const std::size_t termAt = SkipBlanks(code, kSet.size());
  if (termAt == kSet.size() || !StartsWithNoCase(code.substr(termAt), kTerm)) return std::nullopt;
  const std::size_t termEnd = termAt + kTerm.size();
  const std::size_t separatorAt = SkipBlanks(code, termEnd);
  if (separatorAt == termEnd) return std::nullopt;  // "SET TERMx" or a bare "SET TERM"
  const auto separator = code.substr(separatorAt);
  if (std::any_of(separator.begin(), separator.end(), IsBlank)) return std::nullopt;
  return separator;
}

// Index just past the quoted text that opens at `open`.
std::size_t SkipQuoted(std::string_view script, std::size_t open) {
  const char quote = script[open];
  const bool backslashEscapes = quote != '`';  // identifiers only know the doubled backtick
  for (std::size_t i = open + 1; i < script.size(); ++i) {
    if (backslashEscapes && script[i] == '\\')
      ++i;
    else if (script[i] == quote)
      return i + 1;  // a doubled quote simply opens the next quoted part
  }
  return script.size();
}

// Index just past the comment that opens at `at`, or `at` when none opens there.
std::size_t SkipComment(std::string_view script, std::size_t at, std::string_view separator) {
  const auto rest = script.substr(at);
  // The server takes "--" as a comment only before a blank or control character or at the end
  // of the statement, so "5--1" is arithmetic. Right before the separator the dashes end the
  // statement that is sent: a comment that ends there.
  if (rest.starts_with("--") && rest.substr(2).starts_with(separator)) return at + 2;
  const bool dashes =
      rest.starts_with("--") && (rest.size() == 2 || static_cast<unsigned char>(rest[2]) <= ' ');
  if (dashes || rest.starts_with('#')) {
    const auto lineEnd = script.find('\n', at);
    return lineEnd == std::string_view::npos ? script.size() : lineEnd;
  }
  if (rest.starts_with("/*")) {
    const auto close = script.find("*/", at + 2);
    return close == std::string_view::npos ? script.size() : close + 2;
  }
  return at;
}

// Length of the opener of a comment whose text the server runs as code ("/*!", "/*!40101",
// MariaDB's "/*M!100100"), or 0 when none opens here. Dumps are full of them.
std::size_t ExecutableCommentOpener(std::string_view rest) {
  if (rest.starts_with("/*!")) return 3;
  if (rest.starts_with("/*M!")) return 4;
  return 0;
}

}  // namespace

std::vector<std::string> SplitScript(std::string_view script) {
  std::vector<std::string> statements;
  std::string separator = "^";
  std::size_t start = 0;  // where the current statement begins
  // Span of the current statement outside comments and blanks; empty while there is none.
  std::size_t codeBegin = std::string_view::npos;
  std::size_t codeEnd = 0;
  // Inside "/*!...*/": its text is code, and its "*/" closes it rather than a comment.
  bool inExecutableComment = false;
  const auto code = [&](std::size_t begin, std::size_t end) {
    if (codeBegin == std::string_view::npos) codeBegin = begin;
    codeEnd = end;
  };

  const auto finish = [&](std::size_t end) {
    if (codeBegin == std::string_view::npos) return;  // nothing the server could run
    if (const auto next = NewSeparator(script.substr(codeBegin, codeEnd - codeBegin))) {
      separator = *next;
    } else {
      const std::size_t first = SkipBlanks(script, start);
      const std::size_t last = script.find_last_not_of(kBlanks, end - 1);
      statements.emplace_back(script.substr(first, last + 1 - first));
    }
    codeBegin = std::string_view::npos;
  };

  std::size_t i = 0;
  while (i < script.size()) {
    const auto rest = script.substr(i);
    // The separator wins over quote and comment openers: the script chose it on purpose.
    if (rest.starts_with(separator)) {
      const std::size_t end = i;
      i += separator.size();  // before finish(), which may switch the separator
      finish(end);
      start = i;
      inExecutableComment = false;
      continue;
    }
    if (inExecutableComment && rest.starts_with("*/")) {
      code(i, i + 2);
      i += 2;
      inExecutableComment = false;
      continue;
    }
    if (const std::size_t opener = ExecutableCommentOpener(rest); opener != 0) {
      code(i, i + opener);
      i += opener;
      inExecutableComment = true;
      continue;
    }
    if (const std::size_t next = SkipComment(script, i, separator); next != i) {
      i = next;
      continue;
    }
    const char ch = script[i];
    const std::size_t next = ch == '\'' || ch == '"' || ch == '`' ? SkipQuoted(script, i) : i + 1;
    if (!IsBlank(ch)) code(i, next);
    i = next;
  }
  finish(script.size());
  return statements;
}

}  // namespace db
