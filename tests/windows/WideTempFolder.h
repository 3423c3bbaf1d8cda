#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/win/WideText.h"

namespace testsupport {

// A fresh folder under the system's temporary folder, named with blanks and accents so that
// every path through it must survive UTF-8 to UTF-16; removed with its content at the end.
// Paths are wide here: std::filesystem reads a narrow path in the ANSI code page.
class WideTempFolder {
 public:
  WideTempFolder() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (unsigned n = ::GetTickCount();; ++n) {
      path_ = base / (L"Lojas Café Açu " + std::to_wstring(n));
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  ~WideTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  WideTempFolder(const WideTempFolder&) = delete;
  WideTempFolder& operator=(const WideTempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // A path inside, as the core writes it: UTF-8.
  std::string Utf8(const std::wstring& name = L"") const {
    return platform::win::Narrow((path_ / name).wstring());
  }

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport
