#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

// The file operations of the package reader: reads at an offset from one open archive, the
// state of a target path, folders, and the temporary file that takes a target's place.
namespace files::zip {

// One owner of a file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(Fd&& other) noexcept;
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // False when closing reports an error (a write that failed late).
  bool Close();

 private:
  int fd_ = -1;
};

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

// A new file in the target's folder that takes the target's name only through Replace, so a
// failed entry, a full disk or a crash never leaves a half-written target. Removed with the
// object unless it replaced the target.
class TempFileBeside {
 public:
  explicit TempFileBeside(std::string target);
  ~TempFileBeside();
  TempFileBeside(const TempFileBeside&) = delete;
  TempFileBeside& operator=(const TempFileBeside&) = delete;

  // False when the file could not be made (errno tells why).
  bool Created() const { return fd_.Valid(); }
  bool Write(const void* data, std::size_t size);
  // Sets the permission bits and, when given, the access and modification times, flushes
  // the data to disk when asked (a caller that flushes many files at once does not) and
  // closes the file.
  bool Finish(mode_t mode, std::optional<std::time_t> time, bool flush);
  // Renames the file over the target; false (errno tells why) while that is refused.
  bool Replace();

 private:
  std::string target_;
  std::string path_;
  Fd fd_;
};

// Makes everything written to the file system holding a folder durable; false when it fails.
bool SyncFileSystemOf(const std::string& folder);

}  // namespace files::zip
