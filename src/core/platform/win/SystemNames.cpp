/*
 * Gives the Windows names of the updater program and of the null device.
 */
#include "platform/SystemNames.h"

namespace platform {

const char* UpdaterFileName() {
  return "atualizador.exe";
}

const char* NullDevice() {
  return "NUL";
}

}  // namespace platform
