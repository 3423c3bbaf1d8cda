#include "platform/HostInfo.h"

#include <winsock2.h>
// After winsock2.h, which they need.
#include <iphlpapi.h>
#include <ws2tcpip.h>

#include <memory>
#include <vector>

#include "platform/win/WideText.h"

namespace platform {
namespace {

// Winsock for the length of one lookup.
class WinsockSession {
 public:
  WinsockSession() {
    WSADATA data{};
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockSession() {
    if (started_) ::WSACleanup();
  }
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;

  bool Started() const { return started_; }

 private:
  bool started_ = false;
};

struct AddrInfoFreer {
  void operator()(addrinfo* info) const { ::freeaddrinfo(info); }
};

bool IsLoopback(const in_addr& address) {
  return (ntohl(address.s_addr) >> 24) == 127;
}

std::string Dotted(const in_addr& address) {
  char text[INET_ADDRSTRLEN] = {};
  return ::inet_ntop(AF_INET, &address, text, sizeof text) ? text : "";
}

// The computer's name from the system: its DNS host name, else its NetBIOS name.
std::wstring SystemName() {
  DWORD size = 0;
  ::GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);
  std::vector<wchar_t> name(size + 1);
  size = static_cast<DWORD>(name.size());
  if (::GetComputerNameExW(ComputerNameDnsHostname, name.data(), &size) && size > 0) {
    return std::wstring(name.data(), size);
  }
  name.assign(MAX_COMPUTERNAME_LENGTH + 1, L'\0');
  size = static_cast<DWORD>(name.size());
  if (!::GetComputerNameW(name.data(), &size)) return {};
  return std::wstring(name.data(), size);
}

// The first IPv4 address of a working network adapter that is not the loopback.
std::string AdapterIPv4() {
  constexpr ULONG kFlags =
      GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  // Aligned for the structures the system writes into it.
  std::vector<IP_ADAPTER_ADDRESSES> buffer(16);
  for (;;) {
    auto size = static_cast<ULONG>(buffer.size() * sizeof(IP_ADAPTER_ADDRESSES));
    const ULONG result = ::GetAdaptersAddresses(AF_INET, kFlags, nullptr, buffer.data(), &size);
    if (result == ERROR_BUFFER_OVERFLOW) {
      buffer.resize(size / sizeof(IP_ADAPTER_ADDRESSES) + 1);
      continue;
    }
    if (result != NO_ERROR) return {};
    break;
  }
  for (const IP_ADAPTER_ADDRESSES* adapter = buffer.data(); adapter; adapter = adapter->Next) {
    if (adapter->OperStatus != IfOperStatusUp) continue;
    for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress; unicast;
         unicast = unicast->Next) {
      const SOCKADDR* address = unicast->Address.lpSockaddr;
      if (!address || address->sa_family != AF_INET) continue;
      const in_addr& ipv4 = reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
      if (!IsLoopback(ipv4)) return Dotted(ipv4);
    }
  }
  return {};
}

}  // namespace

std::string ComputerName() {
  std::wstring name = SystemName();
  name = name.substr(0, name.find(L'.'));
  return win::Narrow(name.substr(0, 15));
}

std::string LocalIPv4() {
  const WinsockSession winsock;
  if (!winsock.Started()) return {};
  std::string first;
  char host[256] = {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::gethostname(host, sizeof host - 1) == 0 &&
      ::getaddrinfo(host, nullptr, &hints, &found) == 0 && found) {
    const std::unique_ptr<addrinfo, AddrInfoFreer> owner(found);
    for (const addrinfo* item = found; item; item = item->ai_next) {
      const in_addr& address = reinterpret_cast<const sockaddr_in*>(item->ai_addr)->sin_addr;
      if (!IsLoopback(address)) return Dotted(address);
      if (first.empty()) first = Dotted(address);
    }
  }
  // A computer without a network may resolve its own name to a loopback address only, which
  // no other station sees.
  const std::string adapter = AdapterIPv4();
  return adapter.empty() ? first : adapter;
}

bool MachineIs64Bit() {
#if defined(_WIN64)
  // A 64-bit program runs on 64-bit Windows only. Asking IsWow64Process here would answer
  // "not emulated", which says nothing about the machine.
  return true;
#else
  // A 32-bit program runs on a 64-bit Windows through its 32-bit emulation, WOW64. Older
  // systems do not have the function at all, and are 32-bit.
  using IsWow64Process = BOOL(WINAPI*)(HANDLE, PBOOL);
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return false;
  const auto isWow64 = reinterpret_cast<IsWow64Process>(
      reinterpret_cast<void (*)()>(::GetProcAddress(kernel, "IsWow64Process")));
  BOOL emulated = FALSE;
  return isWow64 && isWow64(::GetCurrentProcess(), &emulated) && emulated;
#endif
}

}  // namespace platform
