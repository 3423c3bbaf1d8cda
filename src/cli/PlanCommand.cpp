#include "PlanCommand.h"

#include <filesystem>
#include <stdexcept>

#include "app/Plan.h"
#include "app/ProfileList.h"
#include "config/Config.h"
#include "platform/PathText.h"

namespace cli {
namespace {

constexpr int kNothingToDo = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;
constexpr int kPending = 10;

// The switches' effects, without their status lines and without the update log, which would
// be written.
void ApplySwitches(const CliOptions& options, session::RunContext& context) {
  for (const std::string& argument : options.startupArguments) {
    session::Switch found;
    if (session::MatchSwitch(argument, found)) session::ApplySwitch(found, context.switches);
  }
}

// The boxes as the window starts them, then as the command line sets them.
void ApplyBoxes(const CliOptions& options, session::UpdateChoices& choices,
                const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  choices.AtualizaPDV = fs::exists(platform::PathFromUtf8(path + "Caixa.exe"), ec);
  choices.SchemasNFe = fs::is_directory(platform::PathFromUtf8(path + "nfe"), ec);
  choices.SchemasNFSe = fs::is_directory(platform::PathFromUtf8(path + "nfse"), ec);
  if (options.database) choices.AtualizaBancoDados = *options.database;
  if (options.program) choices.AtualizaPrograma = *options.program;
  if (options.pdv) choices.AtualizaPDV = *options.pdv;
  if (options.nfe) choices.SchemasNFe = *options.nfe;
  if (options.nfse) choices.SchemasNFSe = *options.nfse;
}

}  // namespace

int ShowPlan(const CliOptions& options, session::RunContext& context, std::ostream& out,
             std::ostream& err) {
  session::Session& session = context.Session();
  if (!session.InitConfig(context.PathSistema(), true, context.Ui())) return kFailure;
  ApplySwitches(options, context);
  // The profile as a run would take it, but not remembered: remembering writes.
  app::ProfileList profiles(context);
  profiles.CarregaListaConexoes();
  if (options.profile) profiles.ValueChanged(*options.profile);
  if (profiles.Conexao().empty()) {
    err << "atualizador-cli: "
        << (options.profile ? "a conexão \"" + *options.profile + "\" não existe"
                            : std::string("nenhuma conexão escolhida (use --profile)"))
        << '\n';
    return kFailure;
  }
  ApplyBoxes(options, context.choices, context.PathSistema());
  if (context.choices.AtualizaBancoDados && !context.switches.ignoreCentralServer &&
      profiles.IsRemoteServerCentral()) {
    err << "atualizador-cli: a conexão \"" << profiles.Text()
        << "\" está num servidor central: \"Atualizar base de dados\" não é permitido\n";
    return kUsage;
  }
  // A client of its own without the progress handler: the plan downloads nothing.
  config::Config* config = session.Config();
  api::UpdateServerClient api(
      session.Log(), [config] { return config->Sistema().ServerRegistro(); },
      api::DefaultHttpSettings());
  try {
    const app::UpdatePlan plan = app::Plan(context, api).Make(profiles.Conexao());
    for (const std::string& line : plan.Lines())
      out << line << '\n';
    return plan.Pending() ? kPending : kNothingToDo;
  } catch (const std::exception& error) {
    context.Ui().Error(error.what());
    return kFailure;
  }
}

}  // namespace cli
