/*
 * Thin POSIX wrappers for the package reader: opening an archive, reading exact ranges by offset,
 * inspecting a target path without following links, creating folders and syncing a file system.
 */
#include "files/ZipFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace files::zip {

Fd OpenForReading(const std::string& path, std::uint64_t& size) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) return fd;
  struct stat st {};
  // A directory or device that opened is refused; the descriptor closes when fd goes out of scope.
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return Fd();
  size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    // pread leaves the file offset untouched, so reads at different offsets need no seek.
    const ssize_t got = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Zero means the file ended before size bytes arrived.
    if (got == 0) return false;
    out += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

TargetState StateOf(const std::string& path) {
  TargetState state;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return state;
  state.exists = true;
  state.regular = S_ISREG(st.st_mode);
  state.size = static_cast<std::uint64_t>(st.st_size);
  state.modified = st.st_mtim.tv_sec;
  state.mode = st.st_mode;
  return state;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolders(const std::string& path) {
  std::string folder = path;
  // Trailing slashes are trimmed while keeping a lone "/", so "out/dir//" becomes "out/dir".
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The final check confirms that the path really is a folder, following a link.
  return !ec && IsFolder(folder);
}

bool SyncFileSystemOf(const std::string& folder) {
  const Fd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // syncfs flushes the whole file system that holds the folder, not only the folder.
  return directory.Valid() && ::syncfs(directory.Get()) == 0;
}

}  // namespace files::zip
