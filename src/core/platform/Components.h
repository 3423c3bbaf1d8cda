#pragma once

#include <string>

namespace platform {

// The folder where shared components (the signature and XML libraries) are kept for the
// system, ending with a separator: on POSIX $XDG_DATA_HOME/Velmora/Quorvel/componentes/
// (default ~/.local/share/...), on Windows the system folder of 32-bit programs.
std::string ComponentFolder();

// Registers a component with the system and waits for the registration to end; true when it
// could be started. POSIX has no component registry, so nothing is registered there and the
// answer is false; callers report only registrations that ran.
bool RegisterComponent(const std::string& path);

}  // namespace platform
