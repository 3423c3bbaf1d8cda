#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <system_error>

// What every Win32 piece of the platform layer shares: the core speaks UTF-8, the system's
// wide functions UTF-16, and the core compares failures with std::errc.
namespace platform::win {

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::wstring Widen(std::string_view utf8);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view utf16);

// A Win32 error code as the core compares it: the codes that have a portable meaning (missing
// file, access denied, busy file, full disk...) become std::errc values; any other keeps its
// code and the system's text.
std::error_code ErrorFrom(DWORD code);
// ErrorFrom(GetLastError()).
std::error_code LastError();

// Closes a kernel handle when it goes.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() { Reset(); }
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.Release()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = other.Release();
    }
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE Get() const { return handle_; }
  // Whether it holds a handle: both null and INVALID_HANDLE_VALUE mean none.
  bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void Reset(HANDLE handle = nullptr) {
    if (Valid()) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace platform::win
