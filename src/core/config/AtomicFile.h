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

FileContents ReadFileContents(platform::FileSystem& files, const std::string& path);

// Which permission bits the replaced file gets: those of the file it replaces (mode only for
// a new file), or always mode.
enum class ModeRule { KeepExisting, Force };

// Writes bytes to a temporary file beside path, flushes it to disk and renames it over
// path. A file without any write bit, or that this process may not write, is refused as
// Windows refuses a read-only file. Failures raise ConfigError naming path and leave no
// temporary file behind.
void ReplaceFileContents(platform::FileSystem& files, const std::string& path,
                         std::string_view bytes, unsigned mode, ModeRule rule);

// Raises ConfigError for a failed write of path, with the system's reason for error.
[[noreturn]] void RaiseWriteError(const std::string& path, const std::error_code& error);

}  // namespace config
