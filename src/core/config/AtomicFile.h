#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "platform/FileSystem.h"

// Whole-file reads and atomic replacement for the settings files. Other programs read the
// same files at any time, so a file is never seen half written.
namespace config {

struct FileContents {
  std::string Bytes;
  std::error_code Error;  // why the file could not be read; empty when it was
};

FileContents ReadFileContents(platform::FileSystem& AFiles, const std::string& APath);

// Which permission bits the replaced file gets: those of the file it replaces (AMode only for
// a new file), or always AMode.
enum class ModeRule { KeepExisting, Force };

// Writes ABytes to a temporary file beside APath, flushes it to disk and renames it over
// APath. A file without any write bit, or that this process may not write, is refused as
// Windows refuses a read-only file. Failures raise ConfigError naming APath and leave no
// temporary file behind.
void ReplaceFileContents(platform::FileSystem& AFiles, const std::string& APath,
                         std::string_view ABytes, unsigned AMode, ModeRule ARule);

// Raises ConfigError for a failed write of APath, with the system's reason for AError.
[[noreturn]] void RaiseWriteError(const std::string& APath, const std::error_code& AError);

}  // namespace config
