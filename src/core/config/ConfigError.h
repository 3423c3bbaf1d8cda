#pragma once

#include <stdexcept>
#include <string>

namespace config {

// A setting that could not be stored: the configuration file, a settings key or one of its
// values. The message names what failed and is meant to be shown to the operator as it is.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace config
