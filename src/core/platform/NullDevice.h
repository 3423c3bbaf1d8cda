#pragma once

namespace platform {

// The device that reads as empty and swallows what is written to it.
const char* NullDevice();

}  // namespace platform
