/*
 * Reads machine types from PE headers and version numbers from the version resources of
 * executables. IsNativeExecutable compares the header of a file, read through FileSystem, with the
 * header of the running image. The version calls turn a path into wide text and read its fixed
 * file version.
 */
#include "platform/Executable.h"

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/SystemPaths.h"
#include "platform/win/WideText.h"

namespace platform {
namespace {

// The lowest byte comes first: {0x80, 0x00, 0x00, 0x00} with size 4 gives 0x80. The loop runs from
// the last byte down, so each earlier byte lands lower in the value.
std::uint32_t LittleEndian(const unsigned char* bytes, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i > 0; --i)
    value = (value << 8) | bytes[i - 1];
  return value;
}

// The machine a PE file is built for: its "MZ" header points (e_lfanew) at the "PE\0\0"
// signature, which the machine field follows.
std::optional<std::uint16_t> PeMachine(const std::string& path) {
  std::error_code error;
  const std::unique_ptr<ReadableFile> file = FileSystem::Default().OpenForRead(path, error);
  if (!file) return std::nullopt;
  std::array<unsigned char, sizeof(IMAGE_DOS_HEADER)> dos{};
  if (file->ReadAt(0, dos.data(), dos.size()) || dos[0] != 'M' || dos[1] != 'Z') {
    return std::nullopt;
  }
  const std::uint32_t signatureAt =
      LittleEndian(dos.data() + offsetof(IMAGE_DOS_HEADER, e_lfanew), sizeof(LONG));
  // The four signature bytes, then the two-byte machine field, read in one call.
  std::array<unsigned char, 6> pe{};
  if (file->ReadAt(signatureAt, pe.data(), pe.size()) || std::memcmp(pe.data(), "PE\0\0", 4) != 0) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(LittleEndian(pe.data() + 4, 2));
}

// The running program's machine, from its image in memory.
std::uint16_t OwnMachine() {
  // The program's module handle is the base of its image, so the DOS header sits at it and
  // e_lfanew is an offset from it.
  const auto* image = reinterpret_cast<const unsigned char*>(::GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  return reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew)->FileHeader.Machine;
}

std::string VersionOf(const std::wstring& file) {
  if (file.empty()) return {};
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<unsigned char> data(size);
  if (!::GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return {};
  void* fixed = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(data.data(), L"\\", &fixed, &length) || fixed == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return {};
  }
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  if (info->dwSignature != VS_FFI_SIGNATURE) return {};
  return std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
         std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
         std::to_string(LOWORD(info->dwFileVersionLS));
}

}  // namespace

// A file that cannot be read, is not PE, or is built for another machine gives false.
bool IsNativeExecutable(const std::string& path) {
  const std::optional<std::uint16_t> machine = PeMachine(path);
  return machine && *machine == OwnMachine();
}

std::optional<std::string> OwnFileVersion() {
  return VersionOf(win::Widen(ExecutablePath()));
}

std::optional<std::string> FileVersion(const std::string& program) {
  return VersionOf(win::Widen(program));
}

long CurrentProcessId() {
  return static_cast<long>(::GetCurrentProcessId());
}

}  // namespace platform
