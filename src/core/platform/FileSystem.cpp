/*
 * Builds small conveniences from the FileSystem interface alone, so each works over any
 * implementation, test fakes included. Failures come back as error codes or empty results rather
 * than exceptions.
 */
#include "platform/FileSystem.h"

namespace platform {

std::optional<std::string> ReadWholeFile(FileSystem& files, const std::string& path,
                                         std::error_code& error) {
  std::unique_ptr<ReadableFile> file = files.OpenForRead(path, error);
  if (!file) return std::nullopt;
  // Sized once from Size(); ReadAt needs exactly that many bytes, so a file that shrinks meanwhile
  // fails.
  std::string bytes(static_cast<std::size_t>(file->Size()), '\0');
  error = file->ReadAt(0, bytes.data(), bytes.size());
  if (error) return std::nullopt;
  return bytes;
}

bool IsRegularFile(FileSystem& files, const std::string& path) {
  const FileInfo info = files.Stat(path);
  if (info.regular) return true;
  // Stat describes links without following them, so a link reaches here as existing but neither
  // regular nor a folder.
  if (!info.exists || info.directory) return false;
  // A link: opening follows it and refuses anything but a regular file.
  std::error_code error;
  return files.OpenForRead(path, error) != nullptr;
}

std::error_code SyncFile(FileSystem& files, const std::string& path) {
  if (!files.Stat(path).regular) return std::make_error_code(std::errc::no_such_file_or_directory);
  std::error_code error;
  const std::unique_ptr<WritableFile> file = files.OpenForAppend(path, 0600, error);
  if (!file) return error;
  error = file->Sync();
  const std::error_code closed = file->Close();
  return error ? error : closed;
}

std::string Reason(const std::error_code& error) {
  return error.message();
}

}  // namespace platform
