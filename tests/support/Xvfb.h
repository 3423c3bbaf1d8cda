#pragma once

#include <sys/types.h>

#include <string>

#include "TempDir.h"

namespace testsupport {

// A private X server, stopped when the object goes. The server picks a free display number
// itself, so test programs can run side by side. Nothing in the environment changes: point
// DISPLAY at DisplayName() where a test needs it.
class Xvfb {
 public:
  // Throws std::runtime_error, with what the server printed, when it does not come up. The
  // screen is WIDTHxHEIGHTxDEPTH.
  explicit Xvfb(const std::string& screen = "640x480x24");
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // ":N"
  const std::string& DisplayName() const { return displayName_; }

  // Whether the Xvfb program is on PATH; tests that need it skip without it.
  static bool Installed();

 private:
  TempDir logDir_;
  pid_t pid_ = -1;
  std::string displayName_;
};

}  // namespace testsupport
