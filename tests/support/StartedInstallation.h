#pragma once

#include <string>
#include <vector>

#include "FakeWindowFinder.h"
#include "RecordingUi.h"
#include "TestInstallation.h"
#include "app/ProfileList.h"
#include "app/UpdateRun.h"
#include "files/SelfUpdate.h"
#include "session/RunContext.h"
#include "session/Session.h"

namespace testsupport {

// A test installation with everything the start-up and the update run work on: a session of
// its own, a recording interface, a desktop the test fills, the run context and the profile
// list. Nothing runs until Start.
class StartedInstallation {
 public:
  // The start-up as the window runs it, with these arguments after the program path.
  bool Start(const std::vector<std::string>& arguments = {});
  // "&Atualizar" on the started installation.
  app::RunResult RunUpdate();
  // The targets the fake update server was asked for, in order.
  std::vector<std::string> RequestedPaths();

  TestInstallation installation;
  RecordingUi ui;
  FakeWindowFinder windows;
  session::Session session;
  session::RunContext context{session, ui, installation.Path(), platform::ProcessRunner::Default(),
                              windows};
  app::ProfileList profiles{context};
  files::DirectReplacement replacement;
};

}  // namespace testsupport
