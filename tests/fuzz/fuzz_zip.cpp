// Fuzz target of the package reader with extraction: the input is written as a package into a
// fresh folder and installed below a destination beside it. Aborts when anything lands outside
// the destination, when a temporary file is left behind, or when a failed package left any
// file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "files/zip/Extraction.h"
#include "files/zip/Reader.h"
#include "files/zip/SafePath.h"
#include "platform/FileSystem.h"
#include "platform/TempFileBeside.h"

namespace {

[[noreturn]] void Violation(const std::string& what, const std::string& path) {
  std::fprintf(stderr, "zip: %s: %s\n", what.c_str(), path.c_str());
  std::abort();
}

// One folder for the whole run, on a memory file system where there is one (every package
// ends with a flush of its file system), removed when the run ends.
class Sandbox {
 public:
  explicit Sandbox(platform::FileSystem& files) {
    std::error_code error;
    const std::string parent =
        std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : "/tmp";
    if (files.CreateUniqueFolder(parent + "/zip_extract-", path_)) Violation("no sandbox", parent);
    path_ += "/";
  }
  ~Sandbox() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// What the package left: nothing outside the destination but the package, and no file but
// the targets of an installed package's entries, so no temporary file either.
void CheckTree(const std::string& work, const std::string& destination,
               const std::set<std::string>& installed) {
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(work, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (error) Violation("cannot walk", work);
    const std::string path = it->path().string();
    if (path == work + "Pacote.zip") continue;
    if (path + "/" != destination && path.rfind(destination, 0) != 0) {
      Violation("written outside the destination", path);
    }
    if (!it->is_directory(error) && installed.count(path) == 0) {
      Violation(installed.empty() ? "file left by a failed package" : "file of no entry", path);
    }
  }
  if (error) Violation("cannot walk", work);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::FileSystem& files = platform::FileSystem::Default();
  static const Sandbox sandbox(files);
  const std::string work = sandbox.Path() + "w/";
  const std::string destination = work + "destino/";
  std::error_code error;
  std::filesystem::remove_all(work, error);
  if (error || files.CreateFolders(destination)) Violation("cannot prepare", work);
  const std::string package = work + "Pacote.zip";
  if (platform::ReplaceFileAtomically(
          files, package, std::string_view(reinterpret_cast<const char*>(data), size), 0600)) {
    Violation("cannot write the package", package);
  }

  std::set<std::string> installed;
  {
    std::variant<files::zip::Reader, files::zip::Failure> opened =
        files::zip::Reader::Open(files, package);
    if (files::zip::Reader* found = std::get_if<files::zip::Reader>(&opened)) {
      files::zip::Reader& reader = *found;
      files::zip::Extraction extraction(files, reader, destination,
                                        [](const std::string&, int) { return false; });
      std::optional<files::zip::Failure> failure;
      for (std::size_t i = 0; i < reader.Count() && !failure; ++i)
        failure = extraction.Stage(i);
      if (!failure) failure = extraction.Commit();
      // In a fresh folder nothing is in use or read-only: a failure comes before any rename.
      if (failure && !extraction.Replaced().empty()) Violation("half installed", failure->text);
      for (std::size_t i = 0; i < reader.Count() && !failure; ++i) {
        installed.insert(destination + files::zip::SafeRelativePath(reader.At(i).name).value());
      }
    }
  }
  CheckTree(work, destination, installed);
  return 0;
}
