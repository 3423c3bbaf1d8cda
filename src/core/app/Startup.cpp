#include "app/Startup.h"

#include <exception>
#include <filesystem>

#include "app/InstanceLock.h"
#include "config/Config.h"
#include "config/VendorConstants.h"
#include "files/DownloadWork.h"
#include "files/LeftoverTempFiles.h"
#include "files/StartupFiles.h"
#include "log/Logs.h"
#include "platform/PathText.h"
#include "platform/SystemPaths.h"

namespace app {

bool Startup::Run(const std::vector<std::string>& arguments) {
  context_.Ui().ClearLines();
  const std::string executable = platform::ExecutablePath();
  logging::Logs& log = context_.Session().Log();
  log.SetPastaBase(context_.PathSistema(), executable.substr(executable.find_last_of('/') + 1));
  try {
    ReadSwitches(arguments);
    // Under the installation's lock no other updater is at work here, so what lies beside the
    // files under a temporary name was left by a crash. While another holds it, its run may
    // own them: they wait for a later start.
    std::string refusal;
    if (const std::unique_ptr<InstanceLock> lock =
            InstanceLock::Take(context_.Files(), context_.PathSistema(), refusal)) {
      files::RemoveLeftoverTempFiles(context_.Files(), context_.PathSistema());
    }
    context_.Status(" ");
    files::BaixaArquivosIniciais(context_, httpSettings_);
    CreateApiQuorvel();
    if (context_.Session().InitConfig(context_.PathSistema(), true, context_.Ui())) {
      files::CheckAtualizacao(context_, *context_.Session().ApiQuorvel(), replacement_);
      profiles_.CarregaListaConexoes();
      MostraVersaoDisponivel();
    }
    SetStartChoices();
  } catch (const std::exception& error) {
    // As the window's own error box would: the remaining start-up steps do not run.
    context_.Ui().Error(error.what());
    return false;
  }
  context_.percentLocal = false;
  profiles_.SetDatabaseBoxEnabled(!profiles_.IsRemoteServerCentral());
  return true;
}

void Startup::ReadSwitches(const std::vector<std::string>& arguments) {
  logging::Logs& log = context_.Session().Log();
  log.SetLogAtualizacaoAtivo(false);
  context_.switches = session::Switches{};
  // The program path is examined too, as every other argument.
  if (arguments.size() < 2) return;
  for (const std::string& argument : arguments) {
    session::Switch found;
    if (!session::MatchSwitch(argument, found)) continue;
    session::ApplySwitch(found, context_.switches);
    // The log is on before its own line is written, so that line is logged.
    if (found == session::Switch::SalvarLog) log.SetLogAtualizacaoAtivo(true);
    context_.Status(session::SwitchStatusLine(found));
  }
}

void Startup::CreateApiQuorvel() {
  session::Session& session = context_.Session();
  // The base address is read from the configuration at every request.
  const auto baseAddress = [&session] {
    return session.Config() ? session.Config()->Sistema().ServerRegistro()
                            : std::string(config::kApiBaseUrlDefault);
  };
  auto client =
      std::make_unique<api::UpdateServerClient>(session.Log(), baseAddress, httpSettings_);
  session::RunContext& context = context_;
  client->FidHTTP().onWork = [&context](const api::WorkEvent& event) {
    files::DownloadWork(context, event);
  };
  session.SetApiQuorvel(std::move(client));
}

void Startup::MostraVersaoDisponivel() {
  context_.Status("Conectado ao servidor de atualização...");
  context_.Status("Versão disponível para download: " +
                  context_.Session().ApiQuorvel()->maxVersao());
}

void Startup::SetStartChoices() {
  namespace fs = std::filesystem;
  const std::string& path = context_.PathSistema();
  std::error_code ec;
  if (fs::exists(platform::PathFromUtf8(path + "Caixa.exe"), ec)) {
    context_.choices.AtualizaPDV = true;
  }
  context_.choices.SchemasNFe = fs::is_directory(platform::PathFromUtf8(path + "nfe"), ec);
  context_.choices.SchemasNFSe = fs::is_directory(platform::PathFromUtf8(path + "nfse"), ec);
}

}  // namespace app
