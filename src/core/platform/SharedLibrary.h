#pragma once

#include <memory>
#include <string>
#include <system_error>

namespace platform {

// A library loaded while the program runs, unloaded when the object goes (the system counts
// loads, so a library loaded twice stays until both owners are gone).
class SharedLibrary {
  // Only Load makes one.
  struct Key {
    explicit Key() = default;
  };

 public:
  // What Find gives: cast it to the function's own type before calling.
  using Function = void (*)();

  // The file a library name stands for: a relative name is taken from the running program's
  // folder, never from the current folder or the system's search path, where anyone could
  // leave a library of the same name. Empty when the program's own path cannot be had.
  static std::string BesideProgram(const std::string& name);
  // Loads the library at a full path, with the libraries it needs looked up beside it first;
  // null with the reason in error when it cannot be loaded.
  static std::unique_ptr<SharedLibrary> Load(const std::string& path, std::error_code& error);

  SharedLibrary(Key, void* module, std::string path) : module_(module), path_(std::move(path)) {}
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The library's exported function of that name; null when it has none.
  Function Find(const char* name) const;
  const std::string& Path() const { return path_; }

 private:
  void* module_;
  std::string path_;
};

}  // namespace platform
