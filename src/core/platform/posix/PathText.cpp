/*
 * File names compare byte for byte, because POSIX names are case-sensitive.
 */
#include "platform/PathText.h"

namespace platform {

bool SameFileName(std::string_view a, std::string_view b) {
  return a == b;
}

}  // namespace platform
