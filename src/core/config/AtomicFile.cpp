#include "config/AtomicFile.h"

#include "config/ConfigError.h"
#include "platform/TempFileBeside.h"

namespace config {
namespace {

[[noreturn]] void RaiseWriteError(const std::string& path, const std::string& reason) {
  throw ConfigError("Não foi possível gravar o arquivo " + path + ": " + reason);
}

}  // namespace

void RaiseWriteError(const std::string& path, const std::error_code& error) {
  RaiseWriteError(path, platform::Reason(error));
}

FileContents ReadFileContents(platform::FileSystem& files, const std::string& path) {
  FileContents result;
  if (auto bytes = platform::ReadWholeFile(files, path, result.Error)) {
    result.Bytes = std::move(*bytes);
  }
  return result;
}

void ReplaceFileContents(platform::FileSystem& files, const std::string& path,
                         std::string_view bytes, unsigned newMode, ModeRule rule) {
  unsigned mode = newMode;
  const platform::FileInfo existing = files.Stat(path);
  if (existing.exists) {
    // The mode bits matter even when the system agrees: the superuser may write anything.
    if ((existing.mode & 0222u) == 0 || !files.CanWrite(path)) {
      RaiseWriteError(path, "arquivo somente leitura");
    }
    // A link's own bits say nothing about the file it names.
    if (rule == ModeRule::KeepExisting && existing.regular) mode = existing.mode;
  }
  if (const std::error_code error = platform::ReplaceFileAtomically(files, path, bytes, mode)) {
    RaiseWriteError(path, error);
  }
}

}  // namespace config
