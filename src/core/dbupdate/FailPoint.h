#pragma once

#include <cstddef>

namespace dbupdate {

// A place where a test may have the database update killed, as a power cut would. Only test
// builds (ATUALIZADOR_FAIL_POINTS) read ATUALIZADOR_FAIL_POINT=N, which kills the process at
// the Nth place passed; elsewhere passing does nothing.
class FailPoint {
 public:
  FailPoint();
  void Pass();

 private:
  std::size_t remaining_ = 0;
};

}  // namespace dbupdate
