#pragma once

#include <optional>
#include <string>

namespace platform {

// Whether a file is a program this machine can run: on Linux an ELF file of the same class,
// byte order and machine as the running program, on Windows a PE file for the same machine.
bool IsNativeExecutable(const std::string& path);

// The file version in the version resource of the running program's file, as "a.b.c.d"; empty
// when the file has none or it cannot be read. None on systems whose programs carry no version
// resource (Linux): the program's version is then the one compiled in.
std::optional<std::string> OwnFileVersion();

// The same for another program file.
std::optional<std::string> FileVersion(const std::string& program);

// The running program's process identifier.
long CurrentProcessId();

}  // namespace platform
