#pragma once

#include <set>
#include <string>

#include "platform/WindowFinder.h"

namespace testsupport {

// A desktop whose top-level windows are the titles a test puts in it.
class FakeWindowFinder final : public platform::WindowFinder {
 public:
  bool TopLevelWindowExists(const std::string& title) const override {
    return titles.count(title) > 0;
  }
  std::set<std::string> titles;
};

}  // namespace testsupport
