/*
 * Sets or removes an environment variable for a scope, then restores the earlier value, or its
 * absence, when the scope ends.
 */
#include "ScopedEnv.h"

#include <cstdlib>

namespace testsupport {
namespace {

void Set(const std::string& name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value.c_str());
#else
  setenv(name.c_str(), value.c_str(), 1);
#endif
}

void Unset(const std::string& name) {
#ifdef _WIN32
  // An empty value removes the variable on Windows.
  _putenv_s(name.c_str(), "");
#else
  unsetenv(name.c_str());
#endif
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  // The old value is copied before the change; when the variable was unset, previous_ stays empty
  // and the destructor removes it.
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  if (value) {
    Set(name_, *value);
  } else {
    Unset(name_);
  }
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    Set(name_, *previous_);
  } else {
    Unset(name_);
  }
}

}  // namespace testsupport
