#pragma once

#include "api/UpdateServerClient.h"
#include "app/ProfileList.h"
#include "dbupdate/DatabaseConnections.h"
#include "session/RunContext.h"

namespace app {

// How an update run ended.
enum class RunEnding {
  NoProfile,   // no profile chosen: a warning, nothing else
  ErpRunning,  // the ERP program is open: a warning, nothing else
  Closed,      // the closing lines were written
};

struct RunResult {
  RunEnding ending = RunEnding::Closed;
  bool success = false;  // the closing line was the success line
};

// One update run, as started by "&Atualizar": refusals, the controls disabled, the server
// checks and the steps for the ticked boxes, the controls enabled again and the closing line.
class UpdateRun {
 public:
  UpdateRun(session::RunContext& context, ProfileList& profiles, api::UpdateServerClient& api)
      : context_(context), profiles_(profiles), api_(api), connections_(context) {}

  // An error that a step does not catch leaves the run at once, with the controls disabled.
  RunResult Run();

  // Whether the update server serves updates; its message is shown when the request failed.
  bool CheckServidorAtualizacaoAtivo(const std::string& conexao);

 private:
  RunResult Close(bool outcome);
  // Room for the backup's dumps and the packages before anything changes.
  bool CheckFreeSpace(const std::string& conexao, const std::string& versao,
                      const std::string& versaoDisponivel);
  // Tells the server which version the installation has reached.
  void ReportVersion(const std::string& registro, const std::string& versao);

  session::RunContext& context_;
  ProfileList& profiles_;
  api::UpdateServerClient& api_;
  dbupdate::DatabaseConnections connections_;
};

}  // namespace app
