#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "session/Session.h"
#include "session/StopSignal.h"
#include "session/Switches.h"
#include "session/UiPort.h"

#include "platform/ProcessRunner.h"
#include "platform/WindowFinder.h"

namespace session {

// The check boxes of the main window as plain values, with their start states.
struct UpdateChoices {
  bool AtualizaBancoDados = false;
  bool AtualizaPrograma = true;
  bool AtualizaPDV = false;
  bool SchemasNFe = false;
  bool SchemasNFSe = false;
};

// What every step of the start-up and of an update run shares: the session, the installation
// folder, the switches, the status output and the partial progress, and the platform services.
class RunContext {
 public:
  RunContext(session::Session& session, UiPort& ui, std::string pathSistema,
             const platform::ProcessRunner& processes = platform::ProcessRunner::Default(),
             const platform::WindowFinder& windows = platform::WindowFinder::Default());

  session::Session& Session() { return session_; }
  UiPort& Ui() { return ui_; }
  // The session's file layer.
  platform::FileSystem& Files() { return session_.Files(); }
  const platform::ProcessRunner& Processes() const { return processes_; }
  const platform::WindowFinder& Windows() const { return windows_; }
  // The operator's request to stop the run.
  StopSignal& Stop() { return *stop_; }
  // Takes the stop requests of a signal that outlives the context (a program's termination
  // signals) instead of its own.
  void ShareStop(StopSignal& stop) { stop_ = &stop; }

  // Installation folder, always ending with "/".
  const std::string& PathSistema() const { return pathSistema_; }

  // Appends a status line and hands it to the update log; "{C}" (any case) clears the list.
  void Status(std::string_view text);

  int PercentParcial() const { return percentParcial_; }
  void SetPercentParcial(int value);

  Switches switches;
  UpdateChoices choices;
  // Whether the running script reports progress per statement.
  bool percentLocal = false;

 private:
  session::Session& session_;
  UiPort& ui_;
  const platform::ProcessRunner& processes_;
  const platform::WindowFinder& windows_;
  std::string pathSistema_;
  int percentParcial_ = 0;
  StopSignal ownStop_;
  StopSignal* stop_ = &ownStop_;
};

// Starts a program from an argument vector (no shell) and waits without a time limit.
// True when it could be started; its exit code is not examined.
bool ExecutaComando(const RunContext& context, const std::vector<std::string>& argv);

}  // namespace session
