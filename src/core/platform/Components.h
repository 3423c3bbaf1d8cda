#pragma once

#include <string>

namespace platform {

// The folder where shared components (the signature and XML libraries) are kept for the
// system, ending with a separator: on POSIX $XDG_DATA_HOME/Velmora/Quorvel/componentes/
// (default ~/.local/share/...), on Windows the system folder of 32-bit programs.
std::string ComponentFolder();

// What became of a component's registration.
enum class Registration {
  NoRegistry,  // the system keeps no component registry (POSIX): nothing was run
  Registered,
  Failed,  // the registration could not be started, or it ended with a failure
};

// Registers a component with the system and waits for the registration to end.
Registration RegisterComponent(const std::string& path);

}  // namespace platform
