#include "CliApp.h"

#include <exception>
#include <filesystem>

#include "CliOptions.h"
#include "ConsoleUi.h"
#include "app/ProfileList.h"
#include "app/Startup.h"
#include "app/UpdateRun.h"
#include "config/CustomConfig.h"
#include "files/SelfUpdate.h"
#include "platform/ProcessRunner.h"
#include "platform/SystemPaths.h"
#include "session/RunContext.h"
#include "session/Version.h"

namespace cli {
namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

void ApplyBoxes(const CliOptions& options, session::UpdateChoices& choices) {
  if (options.database) choices.AtualizaBancoDados = *options.database;
  if (options.program) choices.AtualizaPrograma = *options.program;
  if (options.pdv) choices.AtualizaPDV = *options.pdv;
  if (options.nfe) choices.SchemasNFe = *options.nfe;
  if (options.nfse) choices.SchemasNFSe = *options.nfse;
}

int ListProfiles(session::RunContext& context, std::ostream& out) {
  session::Session& session = context.Session();
  if (!session.InitConfig(context.PathSistema(), true, context.Ui())) return kFailure;
  for (const std::string& name : session.Config()->Sistema().ConnectionNameList()) {
    out << name << '\n';
  }
  return kSuccess;
}

int StartupAndRun(const CliOptions& options, session::RunContext& context, std::ostream& err) {
  app::ProfileList profiles(context);
  files::DirectReplacement replacement;
  if (!app::Startup(context, profiles, replacement).Run(options.startupArguments)) {
    return kFailure;
  }
  if (!context.Session().Config()) return kFailure;
  if (options.profile) {
    // As if picked in the list and then left, which remembers it.
    profiles.ValueChanged(*options.profile);
    profiles.Exit();
  }
  ApplyBoxes(options, context.choices);
  if (context.choices.AtualizaBancoDados && !profiles.DatabaseBoxEnabled()) {
    err << "atualizador-cli: a conexão \"" << profiles.Text()
        << "\" está num servidor central: \"Atualizar base de dados\" não é permitido\n";
    return kUsage;
  }
  if (options.startupOnly) return kSuccess;
  const app::RunResult result =
      app::UpdateRun(context, profiles, *context.Session().ApiQuorvel()).cxbAtualizarClick();
  return result.success ? kSuccess : kFailure;
}

}  // namespace

int RunCli(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err,
           bool errIsTerminal) {
  const ParseResult parsed = ParseCommandLine(argv);
  if (!parsed.error.empty()) {
    err << "atualizador-cli: " << parsed.error << "\nUse --help para ver as opções.\n";
    return kUsage;
  }
  const CliOptions& options = parsed.options;
  if (options.help) {
    out << UsageText();
    return kSuccess;
  }
  if (options.version) {
    out << "atualizador-cli " << session::kVersaoAtualizador << '\n';
    return kSuccess;
  }

  namespace fs = std::filesystem;
  std::string dir = options.dir.value_or(platform::FolderOf(platform::ExecutablePath()));
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    err << "atualizador-cli: a pasta da instalação não existe: " << dir << '\n';
    return kUsage;
  }
  dir = fs::absolute(dir, ec).lexically_normal().string();

  ConsoleUi ui(out, err, options.yes, errIsTerminal);
  session::Session session;
  session::RunContext context(session, ui, dir, platform::ProcessRunner::Default());
  try {
    return options.listProfiles ? ListProfiles(context, out) : StartupAndRun(options, context, err);
  } catch (const std::exception& error) {
    ui.Error(error.what());
    return kFailure;
  }
}

}  // namespace cli
