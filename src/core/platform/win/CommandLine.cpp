#include "platform/win/CommandLine.h"

#include <limits>
#include <string_view>

#include "platform/win/WideText.h"

namespace platform::win {
namespace {

bool IsUtf8(std::string_view text) {
  if (text.empty()) return true;
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                               static_cast<int>(text.size()), nullptr, 0) > 0;
}

// The program name is read up to the next quote when it starts with one, with no escapes, so
// it is always quoted and may hold no quote of its own.
bool AppendProgram(std::wstring& line, std::wstring_view name) {
  if (name.find(L'"') != std::wstring_view::npos) return false;
  line += L'"';
  line += name;
  line += L'"';
  return true;
}

// An argument is split at blanks outside quotes; inside them, backslashes are literal except
// before a quote, where each pair stands for one backslash and an odd one escapes the quote.
void AppendArgument(std::wstring& line, std::wstring_view argument) {
  line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // The closing quote follows: the backslashes before it are doubled.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

std::optional<std::wstring> CommandLine(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::nullopt;
  std::wstring line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& argument = argv[i];
    if (argument.find('\0') != std::string::npos || !IsUtf8(argument)) return std::nullopt;
    const std::wstring wide = Widen(argument);
    if (i == 0) {
      if (!AppendProgram(line, wide)) return std::nullopt;
    } else {
      AppendArgument(line, wide);
    }
  }
  return line;
}

}  // namespace platform::win
