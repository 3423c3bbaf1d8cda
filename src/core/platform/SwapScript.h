#pragma once

#include <optional>
#include <string>

// The script that replaces the running updater with "atualizador.new" once this process has
// ended: a program cannot replace its own file while it runs.
namespace platform {

// The script's file name in the installation folder.
const char* SwapScriptName();

// The script's bytes as the file holds them, in the character set its interpreter reads (the
// locale's for sh, the console's code page for cmd), for the running program EXE (full path),
// the installation folder DIR (ending in a separator) and the process that must end first. It
// waits until EXE is free, moves DIR + "atualizador.new" over EXE, starts the updater of DIR by
// its file name and deletes itself. Empty when a path cannot be written in that character set
// without naming another file.
std::optional<std::string> SwapScript(const std::string& exe, const std::string& dir, long pid);

// Starts the script at path without waiting for it: it outlives this process. True when it
// could be started.
bool StartSwapScript(const std::string& path);

}  // namespace platform
