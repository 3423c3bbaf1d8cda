#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/FileSystem.h"

namespace platform {

// A new file in the target's folder that takes the target's name only through Replace, so a
// failed write, a full disk or a crash never leaves a half-written target. Removed with the
// object unless it replaced the target. Its name is the target's followed by ".atualizador-"
// and a unique suffix, which lets a later start find what a crash left behind.
class TempFileBeside {
 public:
  TempFileBeside(FileSystem& files, std::string target);
  ~TempFileBeside();
  TempFileBeside(const TempFileBeside&) = delete;
  TempFileBeside& operator=(const TempFileBeside&) = delete;

  // Why the file could not be made; empty when it was.
  const std::error_code& CreateError() const { return createError_; }
  bool Created() const { return file_ != nullptr; }

  std::error_code Write(std::string_view bytes);
  // Sets the permission bits and, when given, the access and modification times, makes the
  // data durable when asked (a caller that flushes many files at once does not) and closes.
  std::error_code Finish(unsigned mode, std::optional<std::time_t> time, bool flush);
  // Renames the finished file over the target.
  std::error_code Replace();

  const std::string& Target() const { return target_; }
  // Where the file is while it is not in place; empty once it replaced the target.
  const std::string& Path() const { return path_; }

 private:
  FileSystem& files_;
  std::string target_;
  std::string path_;
  std::unique_ptr<WritableFile> file_;
  std::error_code createError_;
};

// The marker in the names of temporary files beside a target.
inline constexpr std::string_view kTempMarker = ".atualizador-";

// Removes a path when the object goes, unless released. What it cannot remove stays: a
// destructor has nobody to report to.
class ScopedRemoval {
 public:
  ScopedRemoval(FileSystem& files, std::string path) : files_(files), path_(std::move(path)) {}
  ~ScopedRemoval();
  ScopedRemoval(const ScopedRemoval&) = delete;
  ScopedRemoval& operator=(const ScopedRemoval&) = delete;

  const std::string& Path() const { return path_; }
  void Release() { path_.clear(); }

 private:
  FileSystem& files_;
  std::string path_;
};

// Writes bytes to a temporary file beside path, makes it durable with mode and renames it over
// path, so that readers see the old file or the new one, never a part. The old file stays as
// it was on any failure.
std::error_code ReplaceFileAtomically(FileSystem& files, const std::string& path,
                                      std::string_view bytes, unsigned mode);

// Copies from into a temporary file beside to, with from's permission bits, makes it durable
// and renames it over to: to is the old file or the whole copy, never a part.
std::error_code CopyFileAtomically(FileSystem& files, const std::string& from,
                                   const std::string& to);

}  // namespace platform
