#include "platform/Executable.h"

#include <elf.h>

#include <array>
#include <cstring>
#include <fstream>
#include <optional>

#include "platform/SystemPaths.h"

namespace platform {
namespace {

// The part of an ELF header that says what runs it: identification and machine.
std::optional<std::array<unsigned char, 20>> ElfSignature(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<unsigned char, 20> header{};
  if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return std::nullopt;
  if (std::memcmp(header.data(), ELFMAG, SELFMAG) != 0) return std::nullopt;
  // e_type (16..17) may differ; keep class, data, version, OS ABI and e_machine (18..19).
  header[16] = header[17] = 0;
  std::memset(header.data() + EI_PAD, 0, EI_NIDENT - EI_PAD);
  return header;
}

}  // namespace

bool IsNativeExecutable(const std::string& path) {
  const auto own = ElfSignature(ExecutablePath());
  const auto other = ElfSignature(path);
  return own && other && *own == *other;
}

}  // namespace platform
