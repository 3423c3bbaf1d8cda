#pragma once

#include <string>

namespace platform {

// Whether a file is a program this machine can run: on Linux an ELF file of the same class,
// byte order and machine as the running program.
bool IsNativeExecutable(const std::string& path);

// The running program's process identifier.
long CurrentProcessId();

}  // namespace platform
