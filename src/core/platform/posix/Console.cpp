#include "platform/Console.h"

#include <unistd.h>

namespace platform {

Console::Console() = default;

Console::~Console() = default;

bool Console::ErrorIsTerminal() const {
  return isatty(STDERR_FILENO) == 1;
}

}  // namespace platform
