/*
 * Turns an atualizador-cli command line into one action and its exit status. RunCli parses the
 * line, answers --help and --version at once, and resolves the installation folder to an absolute,
 * normalized path. It then builds one ConsoleUi, Session and RunContext and hands them to the
 * single mode function the options select; StartupAndRun is the fallback. The mode functions
 * return 0 success, 1 failure or 2 usage error, and ShowPlan's status is passed through as it is.
 * An exception from any mode is shown through the UI's Error and becomes status 1.
 */
#include "CliApp.h"

#include <exception>
#include <filesystem>

#include "CliOptions.h"
#include "ConsoleUi.h"
#include "PlanCommand.h"
#include "app/ProfileEditor.h"
#include "app/ProfileList.h"
#include "app/Startup.h"
#include "app/UpdateRun.h"
#include "config/Config.h"
#include "dbupdate/BackupList.h"
#include "dbupdate/Restore.h"
#include "files/SelfUpdate.h"
#include "platform/PathText.h"
#include "platform/ProcessRunner.h"
#include "platform/SystemPaths.h"
#include "session/RunContext.h"
#include "session/Version.h"

namespace cli {
namespace {

// The same statuses CliApp.h promises: 0 success, 1 failure of the run or the start-up, 2 usage
// error.
constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

// Only a box named on the command line is written; an unset optional leaves the choice as it
// stands. StartupAndRun calls this after the start-up, so a flag given overrides whatever the
// choices hold at that point.
void ApplyBoxes(const CliOptions& options, session::UpdateChoices& choices) {
  if (options.database) choices.AtualizaBancoDados = *options.database;
  if (options.program) choices.AtualizaPrograma = *options.program;
  if (options.pdv) choices.AtualizaPDV = *options.pdv;
  if (options.nfe) choices.SchemasNFe = *options.nfe;
  if (options.nfse) choices.SchemasNFSe = *options.nfse;
}

// A configuration that cannot be loaded gives status 1 with nothing on out; otherwise the names
// are printed one per line in the order ConnectionNameList returns them.
int ListProfiles(session::RunContext& context, std::ostream& out) {
  session::Session& session = context.Session();
  if (!session.InitConfig(context.PathSistema(), true, context.Ui())) return kFailure;
  for (const std::string& name : session.Config()->Sistema().ConnectionNameList()) {
    out << name << '\n';
  }
  return kSuccess;
}

// The profile named by --profile (then remembered, as leaving the window's list does) or the
// remembered one; empty, with the reason on err, when that is no profile.
std::string ChosenProfile(const CliOptions& options, app::ProfileList& profiles,
                          std::ostream& err) {
  // The list is loaded before ValueChanged so the name given is looked up among the loaded
  // profiles; Exit is what makes the choice remembered.
  profiles.CarregaListaConexoes();
  if (options.profile) {
    profiles.ValueChanged(*options.profile);
    profiles.Exit();
  }
  // An empty Conexao() after --profile is reported as that name not existing; without --profile it
  // means nothing was ever chosen. Either way the caller gets the empty string and returns 1.
  if (profiles.Conexao().empty()) {
    if (options.profile) {
      err << "atualizador-cli: a conexão \"" << *options.profile << "\" não existe\n";
    } else {
      err << "atualizador-cli: nenhuma conexão escolhida (use --profile)\n";
    }
  }
  return profiles.Conexao();
}

int TestConnection(const CliOptions& options, session::RunContext& context, std::ostream& out,
                   std::ostream& err) {
  // The configuration must be loaded before ProfileList is built, because ChosenProfile reads the
  // connections from it.
  if (!context.Session().InitConfig(context.PathSistema(), true, context.Ui())) return kFailure;
  app::ProfileList profiles(context);
  const std::string conexao = ChosenProfile(options, profiles, err);
  if (conexao.empty()) return kFailure;
  // Connected prints kConectado and gives 0; any other result prints kErroNaConexao with the last
  // message on out, not err, and gives 1.
  const app::ConnectionTestResult result = app::ProfileEditor(context).TestaConexao(conexao);
  if (result.connected) {
    out << app::kConectado << '\n';
    return kSuccess;
  }
  out << app::kErroNaConexao << ' ' << result.lastMessage << '\n';
  return kFailure;
}

int SaveProfile(const CliOptions& options, session::RunContext& context) {
  // A missing configuration file is offered to be created, not reported.
  context.Session().InitConfig(context.PathSistema(), false, context.Ui());
  // Dereferenced without checks: CheckCombination rejects --save-profile unless --server, --port,
  // --database and --control-database are all present, so all four optionals hold values here.
  const app::ProfileValues values{*options.server, *options.port, *options.dataDatabase,
                                  *options.controlDatabase};
  return app::ProfileEditor(context).SalvaDados(*options.saveProfile, values) ? kSuccess : kFailure;
}

int RemoveProfile(const CliOptions& options, session::RunContext& context, std::ostream& err) {
  session::Session& session = context.Session();
  if (!session.InitConfig(context.PathSistema(), true, context.Ui())) return kFailure;
  // The name is checked first so that a missing profile gets its own message on err and status 1,
  // and RemoveConexao is never asked to remove it.
  if (!session.Config()->Sistema().FindConnection(*options.removeProfile)) {
    err << "atualizador-cli: a conexão \"" << *options.removeProfile << "\" não existe\n";
    return kFailure;
  }
  return app::ProfileEditor(context).RemoveConexao(*options.removeProfile) ? kSuccess : kFailure;
}

// A relative folder is taken from the working directory, as a shell user means it.
int RestoreBackup(const CliOptions& options, session::RunContext& context, std::ostream& err) {
  if (!context.Session().InitConfig(context.PathSistema(), true, context.Ui())) return kFailure;
  app::ProfileList profiles(context);
  const std::string conexao = ChosenProfile(options, profiles, err);
  if (conexao.empty()) return kFailure;
  std::error_code ec;
  // A relative folder such as "bk", with the working directory /srv/inst, becomes /srv/inst/bk.
  // When absolute() fails it sets ec, and the text given is passed to Restore unchanged.
  const std::string folder = platform::Utf8FromPath(
      std::filesystem::absolute(platform::PathFromUtf8(*options.restore), ec));
  return dbupdate::Restore(context, conexao, ec ? *options.restore : folder) ? kSuccess : kFailure;
}

int ListBackups(const CliOptions& options, session::RunContext& context, std::ostream& out,
                std::ostream& err) {
  if (!context.Session().InitConfig(context.PathSistema(), true, context.Ui())) return kFailure;
  app::ProfileList profiles(context);
  const std::string conexao = ChosenProfile(options, profiles, err);
  if (conexao.empty()) return kFailure;
  // Each line is the folder, two spaces and the date, with a note appended for the backup taken
  // before an interrupted update.
  for (const dbupdate::ListedBackup& backup : dbupdate::ListBackups(context, conexao)) {
    out << backup.folder << "  " << backup.date;
    if (backup.beforeInterruptedUpdate) out << "  (antes da atualização interrompida)";
    out << '\n';
  }
  return kSuccess;
}

int RollbackUpdater(session::RunContext& context) {
  return files::RollbackUpdater(context) ? kSuccess : kFailure;
}

// If the start-up fails, or leaves no configuration, the result is 1. The --profile choice, the
// boxes and the central-server check all come after the start-up. --startup-only returns only
// after that check, so it can also end with status 2.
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
  // A central-server profile disables the database box, so asking for --database with it is
  // refused as a usage error before any update starts.
  if (context.choices.AtualizaBancoDados && !profiles.DatabaseBoxEnabled()) {
    err << "atualizador-cli: a conexão \"" << profiles.Text()
        << "\" está num servidor central: \"Atualizar base de dados\" não é permitido\n";
    return kUsage;
  }
  if (options.startupOnly) return kSuccess;
  const app::RunResult result =
      app::UpdateRun(context, profiles, *context.Session().ApiQuorvel()).Run();
  return result.success ? kSuccess : kFailure;
}

}  // namespace

int RunCli(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err,
           bool errIsTerminal, session::StopSignal* stop) {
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
  // With no --dir, the folder holding the executable is used. A failed is_directory check sets ec
  // and returns false, so it is reported as a missing folder.
  std::string dir = options.dir.value_or(platform::FolderOf(platform::ExecutablePath()));
  std::error_code ec;
  if (!fs::is_directory(platform::PathFromUtf8(dir), ec)) {
    err << "atualizador-cli: a pasta da instalação não existe: " << dir << '\n';
    return kUsage;
  }
  // For example, "inst/../inst/" under /srv becomes "/srv/inst/". Every later step receives this
  // absolute form.
  dir = platform::Utf8FromPath(fs::absolute(platform::PathFromUtf8(dir), ec).lexically_normal());

  ConsoleUi ui(out, err, options.yes, errIsTerminal);
  session::Session session;
  session::RunContext context(session, ui, dir, platform::ProcessRunner::Default());
  // Shares the caller's stop signal, so a termination signal stops the run at its next safe point.
  if (stop) context.ShareStop(*stop);
  // CheckCombination lets at most one mode through, so only one of these branches can apply.
  // --help and --version are not modes and are answered first: "--help --plan" prints the help.
  try {
    if (options.listProfiles) return ListProfiles(context, out);
    if (options.testConnection) return TestConnection(options, context, out, err);
    if (options.saveProfile) return SaveProfile(options, context);
    if (options.removeProfile) return RemoveProfile(options, context, err);
    if (options.restore) return RestoreBackup(options, context, err);
    if (options.listBackups) return ListBackups(options, context, out, err);
    if (options.rollbackUpdater) return RollbackUpdater(context);
    if (options.plan) return ShowPlan(options, context, out, err);
    return StartupAndRun(options, context, err);
  } catch (const std::exception& error) {
    ui.Error(error.what());
    return kFailure;
  }
}

}  // namespace cli
