/*
 * Runs the start-up and the update run over the fixture's shared context and profiles; RunUpdate
 * takes its server client from the session and throws while there is none, so Start comes first.
 */
#include "StartedInstallation.h"

#include <stdexcept>

#include "api/UpdateServerClient.h"
#include "app/Startup.h"

namespace testsupport {

bool StartedInstallation::Start(const std::vector<std::string>& arguments) {
  // The start-up sees a program path as its first argument, ahead of the test's arguments.
  std::vector<std::string> all{"/opt/quorvel/atualizador"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return app::Startup(context, profiles, replacement).Run(all);
}

app::RunResult StartedInstallation::RunUpdate() {
  api::UpdateServerClient* client = session.ApiQuorvel();
  if (!client) throw std::logic_error("the installation was not started");
  return app::UpdateRun(context, profiles, *client).Run();
}

std::vector<std::string> StartedInstallation::RequestedPaths() {
  std::vector<std::string> paths;
  for (const auto& request : installation.Server().Requests())
    paths.push_back(request.target);
  return paths;
}

}  // namespace testsupport
