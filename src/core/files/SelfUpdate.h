#pragma once

#include <string>

#include "api/UpdateServerClient.h"
#include "session/RunContext.h"

namespace files {

// How a downloaded updater, already checked and saved as "atualizador.new" in the
// installation folder, takes the place of the installed one. The installed one is first
// copied to "atualizador.old"; when that copy fails, nothing is replaced.
class UpdaterReplacement {
 public:
  virtual ~UpdaterReplacement() = default;
  virtual void Replace(session::RunContext& context) = 0;
};

// The desktop program replaces itself: a swap script waits until this process has ended,
// moves the new file over the running program, starts the updater again and deletes
// itself; the application is asked to terminate.
class SwapScriptReplacement final : public UpdaterReplacement {
 public:
  // The running program's file and process; the defaults are this program's.
  SwapScriptReplacement();
  SwapScriptReplacement(std::string exe, long pid) : exe_(std::move(exe)), pid_(pid) {}

  void Replace(session::RunContext& context) override;

 private:
  std::string exe_;
  long pid_;
};

// The command-line program is not the file being replaced: the installation's updater
// ("atualizador", "atualizador.exe" on Windows) is replaced at once and the run goes on.
class DirectReplacement final : public UpdaterReplacement {
 public:
  void Replace(session::RunContext& context) override;
};

// Runs a downloaded updater with "--version" (10 seconds at most, standard input and errors to
// nothing, no server address given) and compares the last word of the first line it prints
// with the version the server announced. Empty when they are equal; otherwise why not.
std::string CheckDownloadedVersion(session::RunContext& context, const std::string& program,
                                   const std::string& versao);

// Puts "atualizador.old", the updater kept by the last replacement, back in the place of the
// installation's updater, in one rename. A status line says what happened; false when
// there was none or the rename failed (the current one then stays).
bool RollbackUpdater(session::RunContext& context);

// Compares this program's version with the server's updater; a newer one is downloaded,
// checked (a program for this machine that tells the announced version when run with
// "--version", else it is removed with the line "Atualizador baixado recusado: ...") and
// handed to the replacement.
void CheckAtualizacao(session::RunContext& context, api::UpdateServerClient& api,
                      UpdaterReplacement& replacement);

}  // namespace files
