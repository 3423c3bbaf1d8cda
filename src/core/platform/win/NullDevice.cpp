/*
 * The name Windows opens as the null device, in any folder.
 */
#include "platform/NullDevice.h"

namespace platform {

const char* NullDevice() {
  return "NUL";
}

}  // namespace platform
