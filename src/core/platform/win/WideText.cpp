/*
 * Converts text between the core's UTF-8 and the system's UTF-16, and turns Win32 error codes into
 * std::error_code. ErrorFrom asks PortableErrno for an errno value first. A code with a match goes
 * into MappedCategory, whose conditions are generic. Any other code keeps its number in
 * WindowsCategory, which asks the system for the message. Widen and Narrow each measure the result
 * with a first call and fill it with a second.
 */
#include "platform/win/WideText.h"

#include <cerrno>
#include <limits>

namespace platform::win {
namespace {

// Codes without a portable meaning, with the system's own text.
class WindowsCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }
  std::string message(int code) const override {
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text itself and stores its
    // address through the cast pointer, which is why the buffer is released with LocalFree.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // A code the system has no text for falls back to "Windows error " followed by the number.
    if (length == 0 || buffer == nullptr) return "Windows error " + std::to_string(code);
    std::wstring text(buffer, length);
    ::LocalFree(buffer);
    // System messages end with a period and a line break, and these are cut off the end.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.'))
      text.pop_back();
    return Narrow(text);
  }
};

// Codes with a portable meaning, held as errno values so that a missing file compares equal to
// std::errc::no_such_file_or_directory as it does on every other system.
class MappedCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows-mapped"; }
  std::string message(int code) const override { return std::generic_category().message(code); }
  std::error_condition default_error_condition(int code) const noexcept override {
    return {code, std::generic_category()};
  }
};

const WindowsCategory& Windows() {
  static const WindowsCategory category;
  return category;
}

int PortableErrno(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANNOT_MAKE:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
    case ERROR_USER_MAPPED_FILE:
      return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_HANDLE_EOF:
      return EIO;
    default:
      // Zero means the code has no portable meaning, and ErrorFrom then keeps the Win32 code.
      return 0;
  }
}

}  // namespace

std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  // The length must fit the int that the API takes. Longer input returns empty, as does a failed
  // conversion, so an empty result cannot be told apart from empty input.
  if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length) != length)
    return {};
  return wide;
}

std::string Narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  if (utf16.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  const int size = static_cast<int>(utf16.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string narrow(static_cast<std::size_t>(length), '\0');
  if (::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, narrow.data(), length, nullptr,
                            nullptr) != length) {
    return {};
  }
  return narrow;
}

std::error_code ErrorFrom(DWORD code) {
  // A function-local static is built once, on first use, and is shared by every code returned
  // here, since an error_code holds only a reference to its category.
  static const MappedCategory mapped;
  if (const int portable = PortableErrno(code); portable != 0) return {portable, mapped};
  return {static_cast<int>(code), Windows()};
}

std::error_code LastError() {
  return ErrorFrom(::GetLastError());
}

}  // namespace platform::win
