#pragma once

#include <string>
#include <system_error>

#include "platform/FileSystem.h"

namespace files::zip {

// Why an archive could not be read or a package not installed, in the words the operator is
// shown.
struct Failure {
  std::string text;
  // The operator has seen the text already, in a box that asked to try again, and gave up.
  bool alreadyShown = false;
};

// The failures of the file system, each with the system's reason.
inline Failure ReadFailure(const std::string& fileName, const std::error_code& error) {
  return Failure{"Cannot read " + fileName + ": " + platform::Reason(error)};
}
inline Failure WriteFailure(const std::string& name, const std::error_code& error) {
  return Failure{"Cannot write " + name + ": " + platform::Reason(error)};
}
inline Failure ReplaceFailure(const std::string& name, const std::error_code& error) {
  return Failure{"Cannot replace " + name + ": " + platform::Reason(error)};
}

}  // namespace files::zip
