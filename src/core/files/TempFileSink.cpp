#include "files/TempFileSink.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace files {
namespace {

std::string SystemError(const std::string& what, const std::string& path) {
  return what + " \"" + path + "\": " + std::strerror(errno);
}

}  // namespace

TempFileSink::TempFileSink(const std::string& targetPath)
    : targetPath_(targetPath), file_(targetPath) {
  if (!file_.Created()) {
    error_ = SystemError("Não foi possível criar o arquivo temporário de", targetPath);
  }
}

bool TempFileSink::Write(std::string_view bytes) {
  if (!file_.Write(bytes.data(), bytes.size())) {
    if (error_.empty()) error_ = SystemError("Falha ao gravar", targetPath_);
    return false;
  }
  size_ += static_cast<long long>(bytes.size());
  return true;
}

void TempFileSink::Commit(unsigned mode) {
  if (!file_.Finish(static_cast<mode_t>(mode), std::nullopt, true) || !file_.Replace()) {
    throw std::runtime_error(SystemError("Falha ao gravar", targetPath_));
  }
}

}  // namespace files
