#pragma once

#include <string_view>

namespace app {

// Whether a profile's server is one of the vendor's central database servers, which the
// updater must not change: the whole name, compared without case; a port, a trailing dot or
// another sub-domain does not match.
bool IsCentralServerAddress(std::string_view servidor);

}  // namespace app
