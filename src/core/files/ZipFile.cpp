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

Fd::Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool Fd::Close() {
  if (fd_ < 0) return true;
  // Linux releases the descriptor even when close fails; it must not be closed twice.
  const int rc = ::close(std::exchange(fd_, -1));
  return rc == 0;
}

Fd OpenForReading(const std::string& path, std::uint64_t& size) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) return fd;
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return Fd();
  size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t got = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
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
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return !ec && IsFolder(folder);
}

TempFileBeside::TempFileBeside(std::string target) : target_(std::move(target)) {
  std::string pattern = target_ + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = Fd(::mkostemp(name.data(), O_CLOEXEC));
  if (fd_.Valid()) path_ = name.data();
}

TempFileBeside::~TempFileBeside() {
  fd_.Close();
  if (!path_.empty()) ::unlink(path_.c_str());
}

bool TempFileBeside::Write(const void* data, std::size_t size) {
  if (!fd_.Valid()) return false;
  const auto* in = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd_.Get(), in, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    in += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool TempFileBeside::Finish(mode_t mode, std::optional<std::time_t> time, bool flush) {
  if (!fd_.Valid()) return false;
  if (::fchmod(fd_.Get(), mode) != 0) return false;
  if (time) {
    const struct timespec times[2] = {{*time, 0}, {*time, 0}};
    if (::futimens(fd_.Get(), times) != 0) return false;
  }
  if (flush && ::fsync(fd_.Get()) != 0) return false;
  return fd_.Close();
}

bool TempFileBeside::Replace() {
  if (path_.empty() || std::rename(path_.c_str(), target_.c_str()) != 0) return false;
  path_.clear();
  return true;
}

bool SyncFileSystemOf(const std::string& folder) {
  const Fd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return directory.Valid() && ::syncfs(directory.Get()) == 0;
}

}  // namespace files::zip
