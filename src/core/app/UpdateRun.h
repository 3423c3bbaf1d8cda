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

// The outcomes of the ticked steps of one run.
class StepOutcomes {
 public:
  // Records a step's outcome and hands it back, so a caller can branch on it.
  bool Add(bool stepSucceeded) {
    anyRan_ = true;
    allSucceeded_ = allSucceeded_ && stepSucceeded;
    return stepSucceeded;
  }
  // At least one step ran and none failed.
  [[nodiscard]] bool Succeeded() const { return anyRan_ && allSucceeded_; }

 private:
  bool anyRan_ = false;
  bool allSucceeded_ = true;
};

// One update run, as started by "&Atualizar": refusals, the controls disabled, the server
// checks and the steps for the ticked boxes, the controls enabled again and the closing line.
class UpdateRun {
 public:
  UpdateRun(session::RunContext& context, ProfileList& profiles, api::UpdateServerClient& api)
      : context_(context), profiles_(profiles), api_(api), connections_(context) {}

  // An error that a step does not catch ends the run with the error closing line.
  [[nodiscard]] RunResult Run();

  // Whether the update server serves updates; its message is shown when the request failed.
  [[nodiscard]] bool CheckServidorAtualizacaoAtivo(const std::string& conexao);

 private:
  // What the ticked steps share: the profile, the installation's identifier, the database's
  // version (read again after its update) and the newest version the server serves.
  struct Installation {
    std::string conexao;
    std::string registro;
    std::string versao;
    std::string versaoDisponivel;
  };

  // The steps after the run's own lock: whether every ticked step that ran succeeded.
  [[nodiscard]] bool RunSteps(const std::string& conexao);
  // The ticked boxes' steps, in the window's order; false when a stop ended them early.
  [[nodiscard]] bool RunTickedSteps(Installation& installation, StepOutcomes& outcomes);
  // Each ticked step: adds its outcomes and returns that of its first part.
  bool AtualizaBancoDados(Installation& installation, StepOutcomes& outcomes);
  bool AtualizaPrograma(Installation& installation, StepOutcomes& outcomes);
  bool AtualizaPDV(Installation& installation, StepOutcomes& outcomes);
  bool AtualizaSchemasNFe(Installation& installation, StepOutcomes& outcomes);
  bool AtualizaSchemasNFSe(Installation& installation, StepOutcomes& outcomes);
  RunResult Close(bool outcome);
  // Room for the backup's dumps and the packages before anything changes.
  [[nodiscard]] bool CheckFreeSpace(const std::string& conexao, const std::string& versao,
                                    const std::string& versaoDisponivel);
  // Tells the server which version the installation has reached.
  void ReportVersion(const std::string& registro, const std::string& versao);

  session::RunContext& context_;
  ProfileList& profiles_;
  api::UpdateServerClient& api_;
  dbupdate::DatabaseConnections connections_;
};

}  // namespace app
