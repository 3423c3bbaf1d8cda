#include "platform/Executable.h"

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/FileSystem.h"
#include <vector>
#include "platform/win/WideText.h"

namespace platform {
namespace {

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
  std::array<unsigned char, 6> pe{};
  if (file->ReadAt(signatureAt, pe.data(), pe.size()) || std::memcmp(pe.data(), "PE\0\0", 4) != 0) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(LittleEndian(pe.data() + 4, 2));
}

// The running program's machine, from its image in memory.
std::uint16_t OwnMachine() {
  const auto* image = reinterpret_cast<const unsigned char*>(::GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  return reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew)->FileHeader.Machine;
bool ReadAt(HANDLE file, DWORD offset, void* buffer, DWORD size) {
  OVERLAPPED at{};
  at.Offset = offset;
  DWORD read = 0;
  return ::ReadFile(file, buffer, size, &read, &at) && read == size;
// The machine a PE file is built for; none when the file is not one.
std::optional<WORD> FileMachine(const std::string& path) {
  const win::OwnedHandle file(::CreateFileW(win::Widen(path).c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                            nullptr));
  if (!file.Valid()) return std::nullopt;
  IMAGE_DOS_HEADER dos{};
  if (!ReadAt(file.Get(), 0, &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE ||
      dos.e_lfanew <= 0) {
  DWORD signature = 0;
  IMAGE_FILE_HEADER header{};
  const auto at = static_cast<DWORD>(dos.e_lfanew);
  if (!ReadAt(file.Get(), at, &signature, sizeof signature) || signature != IMAGE_NT_SIGNATURE ||
      !ReadAt(file.Get(), at + sizeof signature, &header, sizeof header)) {
  return header.Machine;
// The machine of the running program, from its image in memory.
WORD OwnMachine() {
  const auto* base = reinterpret_cast<const unsigned char*>(::GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew)->FileHeader.Machine;
// The running program's file; empty when the system cannot tell it.
std::wstring OwnFile() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A path that filled the buffer may have been cut short.
    if (length < path.size()) return path.substr(0, length);
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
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
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  if (info->dwSignature != VS_FFI_SIGNATURE) return {};
  return std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
         std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
         std::to_string(LOWORD(info->dwFileVersionLS));
}

}  // namespace

bool IsNativeExecutable(const std::string& path) {
  const std::optional<std::uint16_t> machine = PeMachine(path);
  return machine && *machine == OwnMachine();
}

  const std::optional<WORD> machine = FileMachine(path);
std::optional<std::string> OwnFileVersion() {
  return VersionOf(OwnFile());
std::optional<std::string> FileVersion(const std::string& program) {
  return VersionOf(win::Widen(program));
long CurrentProcessId() {
  return static_cast<long>(::GetCurrentProcessId());
}

}  // namespace platform
