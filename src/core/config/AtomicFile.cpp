#include "config/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include "config/ConfigError.h"

namespace config {
namespace {

// One owner of a file descriptor. Close() reports the result for files being written, where a
// failed close can mean lost data.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Close() {
    const int rc = close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// Removes a temporary file unless it was renamed into place.
class TemporaryName {
 public:
  explicit TemporaryName(std::string path) : path_(std::move(path)) {}
  ~TemporaryName() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;

  const std::string& path() const { return path_; }
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

[[noreturn]] void RaiseWriteError(const std::string& APath, const std::string& AReason) {
  throw ConfigError("Não foi possível gravar o arquivo " + APath + ": " + AReason);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

void RaiseWriteError(const std::string& APath, int AError) {
  RaiseWriteError(APath, std::generic_category().message(AError));
}

FileContents ReadFileContents(const std::string& APath) {
  FileContents result;
  UniqueFd fd(open(APath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    result.Error = errno;
    return result;
  }
  char buffer[16384];
  for (;;) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      result.Error = errno;
      result.Bytes.clear();
      break;
    }
    result.Bytes.append(buffer, static_cast<size_t>(n));
  }
  return result;
}

void ReplaceFileContents(const std::string& APath, std::string_view ABytes, mode_t AMode,
                         ModeRule ARule) {
  mode_t mode = AMode;
  struct stat existing {};
  if (stat(APath.c_str(), &existing) == 0) {
    // The mode bits matter even when access() agrees: the superuser may write anything.
    if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
        access(APath.c_str(), W_OK) != 0) {
      RaiseWriteError(APath, "arquivo somente leitura");
    }
    if (ARule == ModeRule::KeepExisting) mode = existing.st_mode & 07777;
  } else if (errno != ENOENT) {
    RaiseWriteError(APath, errno);
  }

  // A hidden name in the same folder, so that the rename stays within one file system.
  const std::string::size_type slash = APath.find_last_of('/');
  const std::string::size_type nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string pattern =
      APath.substr(0, nameStart) + "." + APath.substr(nameStart) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  UniqueFd fd(mkostemp(name.data(), O_CLOEXEC));
  if (!fd.valid()) RaiseWriteError(APath, errno);
  TemporaryName temporary(name.data());

  if (!WriteAll(fd.get(), ABytes) || fchmod(fd.get(), mode) != 0 || fsync(fd.get()) != 0 ||
      fd.Close() != 0 || rename(temporary.path().c_str(), APath.c_str()) != 0) {
    RaiseWriteError(APath, errno);
  }
  temporary.Release();
}

}  // namespace config
