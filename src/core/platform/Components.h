#pragma once

#include <string>

namespace platform {

// The folder where shared components (the signature and XML libraries) are kept for the
// system: $XDG_DATA_HOME/Velmora/Quorvel/componentes/ (default ~/.local/share/...). Ends
// with "/".
std::string ComponentFolder();

// Registers a component with the system. This system has no component registry, so nothing
// is registered and the answer is false; callers report only registrations that ran.
bool RegisterComponent(const std::string& path);

}  // namespace platform
