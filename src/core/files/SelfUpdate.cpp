#include "files/SelfUpdate.h"

#include <stdexcept>

#include "files/ResumableDownload.h"
#include "platform/Charset.h"
#include "platform/Executable.h"
#include "platform/ProcessRunner.h"
#include "platform/SystemPaths.h"
#include "platform/TempFileBeside.h"
#include "session/Versao.h"

namespace files {
namespace {

constexpr const char* kNovoAtualizador = "atualizador.new";
constexpr const char* kScript = "copia.sh";

// A word for sh: single quotes around it, a quote inside as '\''.
std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (char ch : word) {
    if (ch == '\'') {
      quoted += "'\\''";
    } else {
      quoted += ch;
    }
  }
  return quoted + "'";
}

// Asks the application to terminate when the swap is being prepared, whatever happens.
class TerminateAtEnd {
 public:
  explicit TerminateAtEnd(session::RunContext& context) : context_(context) {}
  ~TerminateAtEnd() { context_.Ui().Terminate(); }
  TerminateAtEnd(const TerminateAtEnd&) = delete;
  TerminateAtEnd& operator=(const TerminateAtEnd&) = delete;

 private:
  session::RunContext& context_;
};

}  // namespace

std::string SwapScript(const std::string& exe, const std::string& dir, long pid) {
  const std::string novo = Quote(dir + kNovoAtualizador);
  return "#!/bin/sh\n"
         "while kill -0 " +
         std::to_string(pid) +
         " 2>/dev/null; do sleep 1; done\n"
         "mv -f " +
         novo + " " + Quote(exe) +
         "\n"
         "chmod 755 " +
         Quote(exe) +
         "\n"
         "cd " +
         Quote(dir) +
         " && ./atualizador </dev/null >/dev/null 2>&1 &\n"
         "rm -f " +
         Quote(dir + kScript) + "\n";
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

  const std::string script = dir + kScript;
  if (const std::error_code error = platform::ReplaceFileAtomically(
          files, script, platform::ToLocale(SwapScript(exe_, dir, pid_)), 0644)) {
    throw std::runtime_error("Falha ao gravar o arquivo \"" + script +
                             "\": " + platform::Reason(error));
  }
  platform::ProcessSpec command;
  command.argv = {"/bin/sh", script};
  command.stdoutPath = "/dev/null";
  command.stderrPath = "/dev/null";
  if (!context.Processes().StartDetached(command)) {
    throw std::runtime_error("Não foi possível executar \"" + script + "\"");
  }
}

void DirectReplacement::Replace(session::RunContext& context) {
  const std::string& dir = context.PathSistema();
  const std::string target = dir + "atualizador";
  const std::string novo = dir + kNovoAtualizador;
  platform::FileSystem& files = context.Files();
  std::error_code error = files.SetMode(novo, 0755);
  if (!error) error = files.Rename(novo, target);
  if (error) {
    throw std::runtime_error("Falha ao substituir \"" + target + "\": " + platform::Reason(error));
  }
}

void CheckAtualizacao(session::RunContext& context, api::TApiQuorvel& api,
                      UpdaterReplacement& replacement) {
  const std::string servidor = api.VersaoAtualizador();
  if (api.LastCode() != 200) {
    context.Status(api.LastMessage());
    return;
  }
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
  replacement.Replace(context);
}

}  // namespace files
