#pragma once

#include <string>

namespace platform {

// $XDG_CONFIG_HOME, else ~/.config: the per-user settings folder of this system, also where the
// desktop's own folder names and start-up entries are kept.
std::string UserConfigHome();

}  // namespace platform
