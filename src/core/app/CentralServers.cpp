#include "app/CentralServers.h"

#include <array>

#include "text/Text.h"

namespace app {
namespace {

// The vendor's central database servers: three host names and three IPv4 addresses.
constexpr std::array<std::string_view, 6> kCentralServers{
    "bd1.velmora.com.br", "bd2.velmora.com.br", "bd3.velmora.com.br",
    "203.0.113.10",       "203.0.113.11",       "203.0.113.12",
};

}  // namespace

bool IsCentralServerAddress(std::string_view servidor) {
  for (std::string_view central : kCentralServers) {
    if (text::SameText(servidor, central)) return true;
  }
  return false;
}

}  // namespace app
