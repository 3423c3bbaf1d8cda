/*
 * The console needs no setup here, and the arguments are argv's strings as given, with no
 * conversion.
 */
#include "platform/Console.h"

#include <unistd.h>

namespace platform {

Console::Console() = default;

Console::~Console() = default;

bool Console::ErrorIsTerminal() const {
  return isatty(STDERR_FILENO) == 1;
}

std::vector<std::string> Console::Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace platform
