#include "app/UpdateRun.h"

#include "api/JsonReply.h"
#include "app/InstanceLock.h"
#include "app/Preflight.h"
#include "dbupdate/Readiness.h"
#include "dbupdate/VersionUpdate.h"
#include "files/EssentialFiles.h"
#include "files/ProgramUpdate.h"
#include "text/Text.h"

namespace app {

RunResult UpdateRun::Run() {
  for (const char* line : {".", ".", ".", "Início atualização...", ".", ".", "."}) {
    context_.Status(line);
  }
  if (profiles_.Conexao().empty()) {
    context_.Ui().Warning("Selecione uma conexão");
    return {RunEnding::NoProfile, false};
  }
  const std::string conexao = profiles_.Conexao();
  if (context_.Windows().TopLevelWindowExists("Quorvel.")) {
    context_.Ui().Warning("Encerre o Quorvel antes de continuar com a atualização do sistema.");
    return {RunEnding::ErpRunning, false};
  }
  context_.Ui().SetRunControlsEnabled(false);
  // One updater at a time on an installation folder, held until the run ends.
  std::string refusal;
  const std::unique_ptr<InstanceLock> lock =
      InstanceLock::Take(context_.Files(), context_.PathSistema(), refusal);
  if (!lock) {
    context_.Status(refusal);
    return Close(false);
  }
  // A stop asked for from here on (or already, during the start-up) ends the transfer or page
  // pause under way as well.
  api_.ResetCancel();
  const session::StopSignal::Interruption cancelTransfers(context_.Stop(),
                                                          [this] { api_.Cancel(); });
  // Whatever error ends the run, the controls come back and the closing lines are written.
  try {
    return Close(RunSteps(conexao));
  } catch (const std::exception& error) {
    // The application's error box, as for any error no step catches.
    context_.Ui().Error(error.what());
    return Close(false);
  }
}

bool UpdateRun::RunSteps(const std::string& conexao) {
  if (!files::CheckEssentialFiles(context_, api_)) return false;
  if (!CheckServidorAtualizacaoAtivo(conexao)) {
    context_.Status("Servidor de atualização não está ativo");
    return false;
  }
  Installation installation{conexao, {}, {}, api_.maxVersao()};
  if (context_.Stop().Requested()) return false;
  if (!dbupdate::CheckDatabase(context_, conexao, true)) return false;
  context_.Status("Verificando versão do banco de dados");
  if (!dbupdate::LeVersaoBanco(context_, connections_, conexao, installation.registro,
                               installation.versao)) {
    return false;
  }
  context_.Status("Versão do banco de dados: " + installation.versao);
  if (!CheckFreeSpace(conexao, installation.versao, installation.versaoDisponivel)) return false;
  // Every ticked step that ran counts: one that failed is not undone by a later success, and
  // the later steps still run. A run in which no step ran has not updated anything.
  StepOutcomes outcomes;
  return RunTickedSteps(installation, outcomes) && outcomes.Succeeded();
}

bool UpdateRun::RunTickedSteps(Installation& installation, StepOutcomes& outcomes) {
  struct TickedStep {
    bool session::UpdateChoices::*box;
    // The packages are named by a version: without a newest one the step is skipped.
    bool needsVersaoDisponivel;
    // A failure of the step's first part keeps every later step from running.
    bool laterStepsNeedIt;
    bool (UpdateRun::*run)(Installation&, StepOutcomes&);
  };
  using Choices = session::UpdateChoices;
  static constexpr TickedStep kSteps[] = {
      {&Choices::AtualizaBancoDados, false, true, &UpdateRun::AtualizaBancoDados},
      {&Choices::AtualizaPrograma, true, false, &UpdateRun::AtualizaPrograma},
      {&Choices::AtualizaPDV, true, false, &UpdateRun::AtualizaPDV},
      {&Choices::SchemasNFe, false, false, &UpdateRun::AtualizaSchemasNFe},
      {&Choices::SchemasNFSe, false, false, &UpdateRun::AtualizaSchemasNFSe},
  };
  bool goOn = true;
  for (const TickedStep& step : kSteps) {
    if (&step != kSteps && context_.Stop().Requested()) return false;
    if (!(context_.choices.*step.box) || !goOn) continue;
    if (step.needsVersaoDisponivel && installation.versaoDisponivel.empty()) continue;
    const bool succeeded = (this->*step.run)(installation, outcomes);
    if (step.laterStepsNeedIt) goOn = succeeded;
  }
  return true;
}

bool UpdateRun::AtualizaBancoDados(Installation& installation, StepOutcomes& outcomes) {
  if (!outcomes.Add(dbupdate::VersionUpdate(context_, connections_, api_)
                        .AtualizaBancoDadosApi(installation.conexao, installation.registro,
                                               installation.versao,
                                               installation.versaoDisponivel))) {
    return false;
  }
  // A version that cannot be read back is not reported to the server as reached.
  if (outcomes.Add(dbupdate::LeVersaoBanco(context_, connections_, installation.conexao,
                                           installation.registro, installation.versao))) {
    context_.Status("Versão do banco de dados: " + installation.versao);
    ReportVersion(installation.registro, installation.versao);
  }
  return true;
}

// The packages are named by the version the database has now, not by the newest one.
bool UpdateRun::AtualizaPrograma(Installation& installation, StepOutcomes& outcomes) {
  return outcomes.Add(
      files::AtualizaPrograma(context_, api_, installation.conexao, installation.versao));
}

bool UpdateRun::AtualizaPDV(Installation& installation, StepOutcomes& outcomes) {
  return outcomes.Add(files::AtualizaPDV(context_, api_, installation.versao));
}

bool UpdateRun::AtualizaSchemasNFe(Installation&, StepOutcomes& outcomes) {
  return outcomes.Add(files::AtualizaSchemasNFe(context_, api_));
}

bool UpdateRun::AtualizaSchemasNFSe(Installation&, StepOutcomes& outcomes) {
  // The logo belongs to the NFSe schemas: it is fetched only once they are in place.
  if (!outcomes.Add(files::AtualizaSchemasNFSe(context_, api_))) return false;
  outcomes.Add(files::AtualizaLogoNFSe(context_, api_));
  return true;
}

void UpdateRun::ReportVersion(const std::string& registro, const std::string& versao) {
  // The report never fails the run.
  try {
    if (!api_.Atualizado(registro, versao) && api_.LastCode() != 200) {
      context_.Status(text::Trim(api_.LastMessage()));
    }
  } catch (const api::ReplyError&) {
    context_.Status("Erro ao registrar sua atualização");
    context_.Status("Refaça a atualização");
  }
}

bool UpdateRun::CheckFreeSpace(const std::string& conexao, const std::string& versao,
                               const std::string& versaoDisponivel) {
  const session::UpdateChoices& choices = context_.choices;
  // A successful database update names the packages by the newest version.
  const std::string versaoPacotes =
      choices.AtualizaBancoDados && !versaoDisponivel.empty() ? versaoDisponivel : versao;
  return Preflight(context_, api_)
      .CheckFreeSpace(conexao, PackagesToDownload(choices, versaoPacotes, versaoDisponivel),
                      choices.AtualizaBancoDados && !context_.switches.ignoreBackup);
}

bool UpdateRun::CheckServidorAtualizacaoAtivo(const std::string&) {
  const bool active = api_.UpdateActive();
  if (api_.LastCode() != 200) context_.Status(api_.LastMessage());
  return active;
}

RunResult UpdateRun::Close(bool outcome) {
  context_.Ui().SetRunControlsEnabled(true);
  // The database box comes back enabled whatever the central-server rule says; the rule is
  // applied again at the next profile change.
  profiles_.SetDatabaseBoxEnabled(true);
  for (const char* line : {".", ".", "."})
    context_.Status(line);
  context_.Status(outcome ? "Atualização concluída com sucesso."
                          : "Erro na atualização. Verifique as mensagens anteriores.");
  return {RunEnding::Closed, outcome};
}

}  // namespace app
