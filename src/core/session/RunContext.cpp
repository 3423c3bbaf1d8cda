/*
 * Sends status lines and partial progress to the UI and lets it process events after each change;
 * status lines other than a clear also go to the session's update log.
 */
#include "session/RunContext.h"

#include "platform/SystemPaths.h"
#include "text/Text.h"

namespace session {

RunContext::RunContext(session::Session& session, UiPort& ui, std::string pathSistema,
                       const platform::ProcessRunner& processes,
                       const platform::WindowFinder& windows)
    : session_(session),
      ui_(ui),
      processes_(processes),
      windows_(windows),
      pathSistema_(platform::WithTrailingSeparator(std::move(pathSistema))) {}

void RunContext::Status(std::string_view text) {
  if (text::SameText(text, "{C}")) {
    ui_.ClearLines();
  } else {
    const std::string line(text);
    ui_.AppendLine(line);
    // Only appended lines are logged; a clear leaves no trace in the log.
    session_.Log().RegistrarLogAtualizacao(line);
  }
  // Runs after both branches, so a clear also shows at once.
  ui_.ProcessEvents();
}

void RunContext::SetPercentParcial(int value) {
  percentParcial_ = value;
  ui_.ShowPercent(value);
  ui_.ProcessEvents();
}

bool ExecutaComando(const RunContext& context, const std::vector<std::string>& argv) {
  platform::ProcessSpec command;
  command.argv = argv;
  return context.Processes().Run(command).started;
}

}  // namespace session
