/*
 * Adapts a temporary file beside the target to a download body sink. Writes are counted, and the
 * first failure is kept as a message naming the target. Commit flushes and renames, raising on
 * error.
 */
#include "files/TempFileSink.h"

#include <stdexcept>

namespace files {
namespace {

std::string SystemError(const std::string& what, const std::string& path,
                        const std::error_code& error) {
  return what + " \"" + path + "\": " + platform::Reason(error);
}

}  // namespace

TempFileSink::TempFileSink(const std::string& targetPath)
    : targetPath_(targetPath), file_(platform::FileSystem::Default(), targetPath) {
  if (!file_.Created()) {
    error_ = SystemError("Não foi possível criar o arquivo temporário de", targetPath,
                         file_.CreateError());
  }
}

bool TempFileSink::Write(std::string_view bytes) {
  if (const std::error_code error = file_.Write(bytes)) {
    // Only the first message is kept, so a creation error is not overwritten by later write
    // failures.
    if (error_.empty()) error_ = SystemError("Falha ao gravar", targetPath_, error);
    return false;
  }
  size_ += static_cast<long long>(bytes.size());
  return true;
}

void TempFileSink::Commit(unsigned mode) {
  // The mode is applied with no time change and a flush to disk before the rename.
  std::error_code error = file_.Finish(mode, std::nullopt, true);
  if (!error) error = file_.Replace();
  if (error) throw std::runtime_error(SystemError("Falha ao gravar", targetPath_, error));
}

}  // namespace files
