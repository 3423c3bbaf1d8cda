/*
 * Names the system device that discards writes and reads as empty.
 */
#include "platform/NullDevice.h"

namespace platform {

const char* NullDevice() {
  return "/dev/null";
}

}  // namespace platform
