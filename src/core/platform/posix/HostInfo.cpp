/*
 * Reports the machine's short name, its IPv4 address as other stations would see it, and whether
 * the machine is 64-bit. LocalIPv4 first resolves the host name and only then looks at the network
 * interfaces. The two freer structs hand the C lists to unique_ptr, so each return path frees
 * them.
 */
#include "platform/HostInfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <memory>

namespace platform {
namespace {

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  // Passing one byte less than the buffer keeps a final NUL even when the name is truncated.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

struct AddrInfoFreer {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};
struct IfAddrsFreer {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

bool IsLoopback(const in_addr& address) {
  // Matches 127.x.x.x: the top byte, in host order, is 127.
  return (ntohl(address.s_addr) >> 24) == 127;
}

std::string Dotted(const in_addr& address) {
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &address, text, sizeof text) ? text : "";
}

// The first IPv4 address of a network interface that is not the loopback.
std::string InterfaceIPv4() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  const std::unique_ptr<ifaddrs, IfAddrsFreer> owner(list);
  for (const ifaddrs* item = list; item; item = item->ifa_next) {
    if (!item->ifa_addr || item->ifa_addr->sa_family != AF_INET) continue;
    const in_addr& address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr;
    if (!IsLoopback(address)) return Dotted(address);
  }
  return {};
}

}  // namespace

std::string ComputerName() {
  std::string name = HostName();
  // For example, "caixa01.loja.local" becomes "caixa01", and then at most 15 characters are kept.
  name = name.substr(0, name.find('.'));
  return name.substr(0, 15);
}

std::string LocalIPv4() {
  std::string first;
  const std::string host = HostName();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (!host.empty() && getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found) {
    const std::unique_ptr<addrinfo, AddrInfoFreer> owner(found);
    for (const addrinfo* item = found; item; item = item->ai_next) {
      const in_addr& address = reinterpret_cast<const sockaddr_in*>(item->ai_addr)->sin_addr;
      if (!IsLoopback(address)) return Dotted(address);
      if (first.empty()) first = Dotted(address);
    }
  }
  // Many systems resolve their own name to a loopback address, which no other station sees.
  const std::string interface = InterfaceIPv4();
  // Reached only when resolution gave no address outside loopback. An interface's address is then
  // preferred, else the first loopback address resolved, else an empty string.
  return interface.empty() ? first : interface;
}

bool MachineIs64Bit() {
  utsname name{};
  // Without uname, the answer falls back to the pointer width of this build.
  if (uname(&name) != 0) return sizeof(void*) == 8;
  const std::string machine = name.machine;
  // Names such as x86_64, aarch64 and ppc64le contain "64"; s390x is a 64-bit machine name that
  // does not.
  return machine.find("64") != std::string::npos || machine == "s390x";
}

}  // namespace platform
