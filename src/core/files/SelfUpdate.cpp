/*
 * Replaces the running updater with a newer build from the update server. CheckAtualizacao
 * compares the server's updater version with the running one and downloads a newer build as
 * "atualizador.new". It refuses that file unless it is a native program of nonzero size that
 * prints the announced version, and then hands over to an UpdaterReplacement. Both replacements
 * first copy the current program to "atualizador.old", which RollbackUpdater renames back.
 * SwapScriptReplacement writes and starts a script and ends the application, while
 * DirectReplacement renames the new file over the program.
 */
#include "files/SelfUpdate.h"

#include <chrono>
#include <cstdint>
#include <stdexcept>

#include "files/ResumableDownload.h"
#include "platform/Executable.h"
#include "platform/NullDevice.h"
#include "platform/ProcessRunner.h"
#include "platform/ProgramSearch.h"
#include "platform/SwapScript.h"
#include "platform/SystemPaths.h"
#include "platform/TempFileBeside.h"
#include "session/Versao.h"
#include "text/Text.h"

namespace files {
namespace {

// The installation's updater, by its program name.
constexpr const char* kAtualizador = "atualizador";
constexpr const char* kNovoAtualizador = "atualizador.new";
constexpr const char* kAntigoAtualizador = "atualizador.old";
// How long the downloaded updater may take to tell its version.
constexpr std::chrono::seconds kVersionLimit{10};
// More than a version line: what it printed is not one.
constexpr std::uint64_t kVersionOutputLimit = 4096;

// Asks the application to terminate when the swap is being prepared, whatever happens.
class TerminateAtEnd {
 public:
  explicit TerminateAtEnd(session::RunContext& context) : context_(context) {}
  // Runs on return and on every exception out of Replace, so the application ends even when the
  // script could not be written or started.
  ~TerminateAtEnd() { context_.Ui().Terminate(); }
  TerminateAtEnd(const TerminateAtEnd&) = delete;
  TerminateAtEnd& operator=(const TerminateAtEnd&) = delete;

 private:
  session::RunContext& context_;
};

// The installed updater is kept as "atualizador.old" before anything replaces it, for
// --rollback-updater; without that copy nothing is replaced.
void KeepPrevious(session::RunContext& context, const std::string& program) {
  platform::FileSystem& files = context.Files();
  // A program not yet installed has nothing to keep, and the replacement goes on without a copy.
  if (!files.Stat(program).exists) return;
  const std::string antigo = context.PathSistema() + kAntigoAtualizador;
  if (const std::error_code error = platform::CopyFileAtomically(files, program, antigo)) {
    throw std::runtime_error("Falha ao guardar o atualizador atual em \"" + antigo +
                             "\": " + platform::Reason(error));
  }
}

// The last word of the first line a program printed: "atualizador 1.2.0.57" gives the version.
std::string VersionIn(const std::string& output) {
  const std::string line = text::Trim(output.substr(0, output.find('\n')));
  return line.substr(line.find_last_of(" \t") + 1);
}

}  // namespace

std::string CheckDownloadedVersion(session::RunContext& context, const std::string& program,
                                   const std::string& versao) {
  platform::FileSystem& files = context.Files();
  // The program's standard output goes to a file in the installation folder and is read back only
  // after the program has ended.
  platform::TempFileBeside output(files, context.PathSistema() + "atualizador.versao");
  if (!output.Created()) {
    return "não foi possível criar o arquivo da sua resposta (" +
           platform::Reason(output.CreateError()) + ")";
  }
  platform::ProcessSpec command;
  command.argv = {program, "--version"};
  command.stdinPath = platform::NullDevice();
  command.stdoutPath = output.Path();
  command.stderrPath = platform::NullDevice();
  command.timeLimit = kVersionLimit;
  command.stopRequested = [&context] { return context.Stop().Requested(); };
  const platform::ProcessResult result = context.Processes().Run(command);
  if (!result.started) return "não pôde ser executado (" + result.error + ")";
  if (result.timedOut) return "não respondeu a --version em 10 segundos";
  if (result.stopped) return "a verificação foi interrompida";
  if (result.exitCode != 0) {
    return "--version terminou com o código " + std::to_string(result.exitCode);
  }
  // The size is checked before reading, so an output over 4096 bytes is refused unread.
  if (files.Stat(output.Path()).size > kVersionOutputLimit) {
    return "--version não respondeu com uma versão";
  }
  std::error_code error;
  const std::optional<std::string> printed = platform::ReadWholeFile(files, output.Path(), error);
  if (!printed) return "não foi possível ler a sua resposta (" + platform::Reason(error) + ")";
  const std::string found = VersionIn(*printed);
  if (found != versao) {
    return "informou a versão \"" + found + "\", e o servidor anunciou \"" + versao + "\"";
  }
  // An empty string means accepted. Any other text is the reason the caller shows.
  return {};
}

bool RollbackUpdater(session::RunContext& context) {
  platform::FileSystem& files = context.Files();
  const std::string antigo = context.PathSistema() + kAntigoAtualizador;
  const std::string atual = context.PathSistema() + platform::ProgramFileName(kAtualizador);
  if (!files.Stat(antigo).exists) {
    context.Status("Não há atualizador anterior para restaurar (" + antigo + " não existe).");
    return false;
  }
  // This is a rename, so after a rollback "atualizador.old" is gone and a second rollback reports
  // nothing to restore.
  if (const std::error_code error = files.Rename(antigo, atual)) {
    context.Status("Falha ao restaurar o atualizador anterior " + antigo + ": " +
                   platform::Reason(error));
    return false;
  }
  context.Status("Atualizador anterior restaurado em " + atual);
  return true;
}

SwapScriptReplacement::SwapScriptReplacement()
    : exe_(platform::ExecutablePath()), pid_(platform::CurrentProcessId()) {}

void SwapScriptReplacement::Replace(session::RunContext& context) {
  TerminateAtEnd terminate(context);
  const std::string& dir = context.PathSistema();
  platform::FileSystem& files = context.Files();
  // The running program's file must be replaceable; if it cannot be made so, the script's
  // move says why.
  if (const platform::FileInfo info = files.Stat(exe_); info.exists) {
    static_cast<void>(files.SetMode(exe_, info.mode | 0200u));
  }
  // The copy comes before the script exists, so a failed copy throws before anything is replaced.
  KeepPrevious(context, exe_);

  const std::string script = dir + platform::SwapScriptName();
  const std::optional<std::string> bytes = platform::SwapScript(exe_, dir, pid_);
  // SwapScript gives nothing when the path cannot go into the script, and nothing has been written
  // yet.
  if (!bytes) {
    throw std::runtime_error("O caminho \"" + exe_ + "\" não pode ser escrito no arquivo \"" +
                             script + "\"");
  }
  if (const std::error_code error = platform::ReplaceFileAtomically(files, script, *bytes, 0644)) {
    throw std::runtime_error("Falha ao gravar o arquivo \"" + script +
                             "\": " + platform::Reason(error));
  }
  if (!platform::StartSwapScript(script)) {
    throw std::runtime_error("Não foi possível executar \"" + script + "\"");
  }
}

void DirectReplacement::Replace(session::RunContext& context) {
  const std::string& dir = context.PathSistema();
  const std::string target = dir + platform::ProgramFileName(kAtualizador);
  const std::string novo = dir + kNovoAtualizador;
  platform::FileSystem& files = context.Files();
  KeepPrevious(context, target);
  // When the chmod or the rename fails, the current updater stays in place alongside its copy.
  std::error_code error = files.SetMode(novo, 0755);
  if (!error) error = files.Rename(novo, target);
  if (error) {
    throw std::runtime_error("Falha ao substituir \"" + target + "\": " + platform::Reason(error));
  }
}

void CheckAtualizacao(session::RunContext& context, api::UpdateServerClient& api,
                      UpdaterReplacement& replacement) {
  const std::string servidor = api.VersaoAtualizador();
  // The server's version is used only on status 200. Any other code shows the client's message.
  if (api.LastCode() != 200) {
    context.Status(api.LastMessage());
    return;
  }
  // Goes on only when VersaoMenor holds for the running version against the server's. Otherwise it
  // returns without a status line.
  if (!session::VersaoMenor(session::GetVersaoExe(), servidor)) return;

  context.Status("Baixando nova versão do programa atualizador...");
  const std::string novo = context.PathSistema() + kNovoAtualizador;
  ResumableDownload download(context, novo, "atualizador.exe");
  if (download.Fetch(api, "atualizador/atualizador.exe") != FetchResult::Complete) {
    context.Status("Falha ao baixar o atualizador.exe");
    return;
  }
  context.Status("Salvando arquivo baixado...");
  // Never put an empty file, or one this machine cannot run, in the program's place.
  if (download.Size() == 0 || !platform::IsNativeExecutable(download.PartialPath())) {
    context.Status(
        "O atualizador baixado não é um programa válido para este sistema; "
        "a versão atual foi mantida");
    return;
  }
  download.Commit(0755);
  if (!context.Files().Stat(novo).exists) return;
  // It must run here and be the version announced before it takes the current one's place.
  // It gets no server address; it must answer without the network.
  if (const std::string refusal = CheckDownloadedVersion(context, novo, servidor);
      !refusal.empty()) {
    // The refused file is removed, so the next run downloads it afresh.
    static_cast<void>(context.Files().Remove(novo));
    context.Status("Atualizador baixado recusado: " + refusal + "; a versão atual foi mantida");
    return;
  }
  replacement.Replace(context);
}

}  // namespace files
