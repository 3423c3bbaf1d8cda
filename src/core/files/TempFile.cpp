/*
 * Owns a descriptor, creates a file beside its target with mkostemp, writes it fully, sets its
 * mode and times, optionally syncs and closes it, then renames it over the target. Calls go Write,
 * then Finish, then Replace; until Replace succeeds, the destructor unlinks the temporary file.
 */
#include "files/TempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

namespace files {

Fd::Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    Close();
    // Leaving other at -1 makes this object the only one that will close the descriptor.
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

TempFileBeside::TempFileBeside(std::string target) : target_(std::move(target)) {
  // mkostemp rewrites the six X's in place, so the name is copied into a writable, terminated
  // buffer.
  std::string pattern = target_ + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = Fd(::mkostemp(name.data(), O_CLOEXEC));
  // path_ stays empty on failure, so the destructor unlinks nothing.
  if (fd_.Valid()) path_ = name.data();
}

TempFileBeside::~TempFileBeside() {
  fd_.Close();
  if (!path_.empty()) ::unlink(path_.c_str());
}

bool TempFileBeside::Write(const void* data, std::size_t size) {
  if (!fd_.Valid()) return false;
  const auto* in = static_cast<const unsigned char*>(data);
  // write may accept fewer bytes than asked, so the loop resumes after the written part and
  // retries after EINTR.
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
  // The result of close is returned because a delayed write error can surface only there.
  return fd_.Close();
}

bool TempFileBeside::Replace() {
  // Clearing path_ stops the destructor from unlinking that name once the file has moved.
  if (path_.empty() || std::rename(path_.c_str(), target_.c_str()) != 0) return false;
  path_.clear();
  return true;
}

}  // namespace files
