#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>

namespace files {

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
  // Where the file is while it is not in place; empty once it replaced the target.
  const std::string& Path() const { return path_; }

 private:
  std::string target_;
  std::string path_;
  Fd fd_;
};

}  // namespace files
