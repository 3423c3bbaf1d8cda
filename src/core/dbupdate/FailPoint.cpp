#include "dbupdate/FailPoint.h"

#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/SystemPaths.h"

namespace dbupdate {

FailPoint::FailPoint() {
#ifdef ATUALIZADOR_FAIL_POINTS
  const std::string at = platform::Environment("ATUALIZADOR_FAIL_POINT");
  if (!at.empty()) remaining_ = std::stoul(at);
#endif
}

void FailPoint::Pass() {
  if (remaining_ == 0 || --remaining_ > 0) return;
    // No destructor, no flush: the process ends as it would at a power cut.
#ifdef SIGKILL
  std::raise(SIGKILL);
#endif
  std::_Exit(137);
}

}  // namespace dbupdate
