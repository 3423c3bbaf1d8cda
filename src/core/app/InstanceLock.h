#pragma once

#include <memory>
#include <string>

#include "platform/FileSystem.h"

namespace app {

// The lock file of an installation folder, which lets one updater at a time work on it. The
// holder writes its process id, host and start time into the file; the system drops the lock
// when the holding process ends, however it ends, so a file left by a crash locks nothing.
class InstanceLock {
 public:
  static constexpr const char* kFileName = "atualizador.lock";

  // Takes the lock of the folder (ending in "/") for this process; null when another updater
  // holds it or the file cannot be made, with refusal saying which, for the operator.
  static std::unique_ptr<InstanceLock> Take(platform::FileSystem& files, const std::string& folder,
                                            std::string& refusal);

  explicit InstanceLock(std::unique_ptr<platform::LockedFile> file) : file_(std::move(file)) {}

 private:
  std::unique_ptr<platform::LockedFile> file_;
};

}  // namespace app
