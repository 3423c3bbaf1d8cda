/*
 * Writes a file's new content into a uniquely named temporary in the same folder, then renames it
 * over the target, so readers see either the old file or the whole new one. Construction creates
 * the temporary; Write appends, Finish sets mode and time, syncs and closes, and Replace renames,
 * in that order. The destructor removes a temporary that was never renamed.
 */
#include "platform/TempFileBeside.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace platform {

TempFileBeside::TempFileBeside(FileSystem& files, std::string target)
    : files_(files), target_(std::move(target)) {
  file_ = files_.CreateUnique(target_ + std::string(kTempMarker), path_, createError_);
  // A failed creation leaves no path, so the destructor removes nothing; createError_ keeps the
  // reason for Write and Finish.
  if (!file_) path_.clear();
}

TempFileBeside::~TempFileBeside() {
  file_.reset();
  // A path still set means Replace never succeeded; the leftover temporary is removed and any
  // error ignored.
  if (!path_.empty()) static_cast<void>(files_.Remove(path_));
}

std::error_code TempFileBeside::Write(std::string_view bytes) {
  if (!file_)
    return createError_ ? createError_ : std::make_error_code(std::errc::bad_file_descriptor);
  return file_->Append(bytes);
}

std::error_code TempFileBeside::Finish(unsigned mode, std::optional<std::time_t> time, bool flush) {
  if (!file_)
    return createError_ ? createError_ : std::make_error_code(std::errc::bad_file_descriptor);
  std::error_code error = file_->SetMode(mode);
  if (!error && time) error = file_->SetTime(*time);
  if (!error && flush) error = file_->Sync();
  const std::error_code closed = file_->Close();
  file_.reset();
  return error ? error : closed;
}

std::error_code TempFileBeside::Replace() {
  // Replace requires Finish first: a file still open means its bytes are not yet closed.
  if (path_.empty() || file_) return std::make_error_code(std::errc::bad_file_descriptor);
  const std::error_code error = files_.Rename(path_, target_);
  if (!error) path_.clear();
  return error;
}

ScopedRemoval::~ScopedRemoval() {
  if (!path_.empty()) static_cast<void>(files_.Remove(path_));
}

std::error_code ReplaceFileAtomically(FileSystem& files, const std::string& path,
                                      std::string_view bytes, unsigned mode) {
  TempFileBeside temporary(files, path);
  if (!temporary.Created()) return temporary.CreateError();
  std::error_code error = temporary.Write(bytes);
  if (!error) error = temporary.Finish(mode, std::nullopt, true);
  if (!error) error = temporary.Replace();
  return error;
}

std::error_code CopyFileAtomically(FileSystem& files, const std::string& from,
                                   const std::string& to) {
  constexpr std::size_t kChunk = 64 * 1024;
  std::error_code error;
  const std::unique_ptr<ReadableFile> source = files.OpenForRead(from, error);
  if (!source) return error;
  TempFileBeside copy(files, to);
  if (!copy.Created()) return copy.CreateError();
  std::string chunk;
  // Size() is read on each pass, and offset advances by the chunk just copied; a 150 KiB file goes
  // as 64, 64 and 22 KiB.
  for (std::uint64_t offset = 0; offset < source->Size(); offset += chunk.size()) {
    chunk.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, source->Size() - offset)));
    error = source->ReadAt(offset, chunk.data(), chunk.size());
    if (!error) error = copy.Write(chunk);
    if (error) return error;
  }
  // The copy takes the source's permission bits and is synced before the rename.
  error = copy.Finish(files.Stat(from).mode, std::nullopt, true);
  return error ? error : copy.Replace();
}

}  // namespace platform
