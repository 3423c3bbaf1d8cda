#pragma once

#include <string>

#include "api/ApiQuorvel.h"
#include "session/RunContext.h"

namespace files {

// How a downloaded updater, already checked and saved as "atualizador.new" in the
// installation folder, takes the place of the installed one.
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

// The command-line program is not the file being replaced: the desktop program
// "atualizador" of the installation folder is replaced at once and the run goes on.
class DirectReplacement final : public UpdaterReplacement {
 public:
  void Replace(session::RunContext& context) override;
};

// The swap script's text for the running program EXE (full path), the installation folder
// DIR (ending in "/") and the process that must end first.
std::string SwapScript(const std::string& exe, const std::string& dir, long pid);

// Compares this program's version with the server's updater; a newer one is downloaded,
// checked and handed to the replacement.
void CheckAtualizacao(session::RunContext& context, api::TApiQuorvel& api,
                      UpdaterReplacement& replacement);

}  // namespace files
