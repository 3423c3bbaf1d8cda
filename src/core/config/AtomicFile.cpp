#include "config/AtomicFile.h"

#include "config/ConfigError.h"
#include "platform/TempFileBeside.h"

namespace config {
namespace {

[[noreturn]] void RaiseWriteError(const std::string& APath, const std::string& AReason) {
  throw ConfigError("Não foi possível gravar o arquivo " + APath + ": " + AReason);
}

}  // namespace

void RaiseWriteError(const std::string& APath, const std::error_code& AError) {
  RaiseWriteError(APath, platform::Reason(AError));
}

FileContents ReadFileContents(platform::FileSystem& AFiles, const std::string& APath) {
  FileContents result;
  if (auto bytes = platform::ReadWholeFile(AFiles, APath, result.Error)) {
    result.Bytes = std::move(*bytes);
  }
  return result;
}

void ReplaceFileContents(platform::FileSystem& AFiles, const std::string& APath,
                         std::string_view ABytes, unsigned AMode, ModeRule ARule) {
  unsigned mode = AMode;
  const platform::FileInfo existing = AFiles.Stat(APath);
  if (existing.exists) {
    // The mode bits matter even when the system agrees: the superuser may write anything.
    if ((existing.mode & 0222u) == 0 || !AFiles.CanWrite(APath)) {
      RaiseWriteError(APath, "arquivo somente leitura");
    }
    // A link's own bits say nothing about the file it names.
    if (ARule == ModeRule::KeepExisting && existing.regular) mode = existing.mode;
  }
  if (const std::error_code error = platform::ReplaceFileAtomically(AFiles, APath, ABytes, mode)) {
    RaiseWriteError(APath, error);
  }
}

}  // namespace config
