#include "platform/Executable.h"

#include <elf.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <fstream>
#include <optional>

#include "platform/SystemPaths.h"

namespace platform {
namespace {

// What decides whether this machine runs an ELF file: its class (32 or 64 bits), byte order
// and machine. The OS ABI byte is left out: binaries of one system differ there.
std::optional<std::array<unsigned char, 4>> ElfTarget(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<unsigned char, 20> header{};
  if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return std::nullopt;
  if (std::memcmp(header.data(), ELFMAG, SELFMAG) != 0) return std::nullopt;
  return std::array<unsigned char, 4>{header[EI_CLASS], header[EI_DATA], header[18], header[19]};
}

}  // namespace

bool IsNativeExecutable(const std::string& path) {
  const auto own = ElfTarget(ExecutablePath());
  const auto other = ElfTarget(path);
  return own && other && *own == *other;
}

std::optional<std::string> OwnFileVersion() {
  return std::nullopt;
}

std::optional<std::string> FileVersion(const std::string&) {
  return std::nullopt;
}

long CurrentProcessId() {
  return static_cast<long>(::getpid());
}

}  // namespace platform
