#pragma once

#include <string>
#include <vector>

#include "api/UpdateServerClient.h"
#include "app/ProfileList.h"
#include "files/SelfUpdate.h"
#include "session/RunContext.h"

namespace app {

// What happens from the start of the program until the operator can start an update: the
// switches and their lines, the missing start-up files, the update server client, the
// configuration, the self-update check, the profile list, the newest version and the check
// boxes' start states.
class Startup {
 public:
  Startup(session::RunContext& context, ProfileList& profiles,
          files::UpdaterReplacement& replacement,
          api::HttpSettings httpSettings = api::DefaultHttpSettings())
      : context_(context),
        profiles_(profiles),
        replacement_(replacement),
        httpSettings_(std::move(httpSettings)) {}

  // The arguments are the whole command line, the program path first. False when an error
  // ended the start-up early; the error has been shown and the later steps did not run.
  bool Run(const std::vector<std::string>& arguments);

 private:
  void ReadSwitches(const std::vector<std::string>& arguments);
  void CreateApiQuorvel();
  void MostraVersaoDisponivel();
  void SetStartChoices();

  session::RunContext& context_;
  ProfileList& profiles_;
  files::UpdaterReplacement& replacement_;
  api::HttpSettings httpSettings_;
};

}  // namespace app
