#include "platform/SharedLibrary.h"

#include <windows.h>

#include <filesystem>

#include "platform/SystemPaths.h"
#include "platform/win/WideText.h"

namespace platform {

std::string SharedLibrary::BesideProgram(const std::string& name) {
  if (std::filesystem::path(win::Widen(name)).is_absolute()) return name;
  const std::string program = ExecutablePath();
  // Never a relative result: that would be looked up in the current folder.
  if (program.empty()) return {};
  return FolderOf(program) + name;
}

std::unique_ptr<SharedLibrary> SharedLibrary::Load(const std::string& path,
                                                   std::error_code& error) {
  // With a full path, the altered search order looks for the library's own dependencies in
  // its folder before the system's, instead of in the current folder.
  HMODULE module =
      ::LoadLibraryExW(win::Widen(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    error = win::LastError();
    return nullptr;
  }
  error.clear();
  return std::make_unique<SharedLibrary>(Key{}, module, path);
}

SharedLibrary::~SharedLibrary() {
  // Nothing is left to tell of a failure: the module stays mapped at worst.
  static_cast<void>(::FreeLibrary(static_cast<HMODULE>(module_)));
}

SharedLibrary::Function SharedLibrary::Find(const char* name) const {
  // The generic function pointer type, which converts to any other without a warning.
  return reinterpret_cast<Function>(::GetProcAddress(static_cast<HMODULE>(module_), name));
}

}  // namespace platform
