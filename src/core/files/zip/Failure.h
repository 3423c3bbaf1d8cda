#pragma once

#include <string>

namespace files::zip {

// Why an archive could not be read or a package not installed, in the words the operator is
// shown.
struct Failure {
  std::string text;
  // The operator has seen the text already, in a box that asked to try again, and gave up.
  bool alreadyShown = false;
};

}  // namespace files::zip
