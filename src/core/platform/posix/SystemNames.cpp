/*
 * POSIX names for the updater's file and the null device.
 */
#include "platform/SystemNames.h"

namespace platform {

const char* UpdaterFileName() {
  return "atualizador";
}

const char* NullDevice() {
  return "/dev/null";
}

}  // namespace platform
