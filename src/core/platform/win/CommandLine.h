#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::win {

// The command line that hands `argv` (UTF-8) to a program: the Microsoft C runtime and
// CommandLineToArgvW read it back as exactly these arguments. Nothing when an argument cannot
// travel unchanged: a NUL character, bytes that are not UTF-8, or a quote in the program name
// (which the runtimes read without escapes).
std::optional<std::wstring> CommandLine(const std::vector<std::string>& argv);

}  // namespace platform::win
