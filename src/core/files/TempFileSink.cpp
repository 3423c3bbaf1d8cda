#include "files/TempFileSink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace files {
namespace {

std::string SystemError(const std::string& what, const std::string& path) {
  return what + " \"" + path + "\": " + std::strerror(errno);
}

}  // namespace

TempFileSink::TempFileSink(const std::string& targetPath) : targetPath_(targetPath) {
  std::string pattern = targetPath + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  fd_ = mkstemp(buffer.data());
  if (fd_ < 0) {
    error_ = SystemError("Não foi possível criar o arquivo temporário de", targetPath);
    return;
  }
  tempPath_ = buffer.data();
}

TempFileSink::~TempFileSink() {
  CloseFile();
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

void TempFileSink::CloseFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool TempFileSink::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      error_ = SystemError("Falha ao gravar", targetPath_);
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
    size_ += written;
  }
  return true;
}

void TempFileSink::Commit(unsigned mode) {
  if (fd_ < 0) throw std::runtime_error(error_.empty() ? "Arquivo já gravado" : error_);
  if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0 || ::fsync(fd_) != 0) {
    throw std::runtime_error(SystemError("Falha ao gravar", targetPath_));
  }
  const int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0) throw std::runtime_error(SystemError("Falha ao gravar", targetPath_));
  if (std::rename(tempPath_.c_str(), targetPath_.c_str()) != 0) {
    throw std::runtime_error(SystemError("Falha ao gravar", targetPath_));
  }
  tempPath_.clear();
}

}  // namespace files
