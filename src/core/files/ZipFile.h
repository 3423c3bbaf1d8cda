#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "files/TempFile.h"

// The file operations of the package reader: reads at an offset from one open archive, the
// state of a target path and folders.
namespace files::zip {

// Opens a regular file for reading; an invalid Fd when it is missing, unreadable or no file.
Fd OpenForReading(const std::string& path, std::uint64_t& size);

// Reads exactly size bytes at offset; false on an error or when the file ends first.
bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t size);

// What lies at a target path now. A link is not followed: it is replaced, never written through.
struct TargetState {
  bool exists = false;
  bool regular = false;
  std::uint64_t size = 0;
  std::time_t modified = 0;
  mode_t mode = 0;
};
TargetState StateOf(const std::string& path);

bool IsFolder(const std::string& path);

// Creates every missing folder of path, from the top down; true when path is a folder then.
bool MakeFolders(const std::string& path);

// Makes everything written to the file system holding a folder durable; false when it fails.
bool SyncFileSystemOf(const std::string& folder);

}  // namespace files::zip
