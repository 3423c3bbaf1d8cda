#pragma once

#include <string>

#include "api/BodySink.h"
#include "platform/TempFileBeside.h"

namespace files {

// Streams a download into a temporary file beside its target; the file takes the target's
// name only through Commit, so a failed or partial transfer never replaces anything. An
// uncommitted temporary file is removed with the object.
class TempFileSink final : public api::BodySink {
 public:
  explicit TempFileSink(const std::string& targetPath);

  bool Write(std::string_view bytes) override;
  std::string Error() const override { return error_; }

  long long Size() const { return size_; }
  const std::string& TempPath() const { return file_.Path(); }
  // Flushes to disk and renames the file over the target; raises std::runtime_error naming
  // the target when that fails.
  void Commit(unsigned mode = 0644);

 private:
  std::string targetPath_;
  platform::TempFileBeside file_;
  long long size_ = 0;
  std::string error_;
};

}  // namespace files
