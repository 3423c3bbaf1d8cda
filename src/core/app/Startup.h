#pragma once

#include <string>
#include <vector>

#include "app/ProfileList.h"
#include "app/RunContext.h"

namespace app {

// What happens from the start of the program until the operator can start an update: the
// switches and their lines, the configuration, the profile list and the check boxes'
// start states.
class Startup {
 public:
  Startup(RunContext& context, ProfileList& profiles) : context_(context), profiles_(profiles) {}

  // The arguments are the whole command line, the program path first. False when an error
  // ended the start-up early; the error has been shown and the later steps did not run.
  bool Run(const std::vector<std::string>& arguments);

 private:
  void ReadSwitches(const std::vector<std::string>& arguments);
  void SetStartChoices();

  RunContext& context_;
  ProfileList& profiles_;
};

}  // namespace app
