#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace session {
class StopSignal;
}

namespace cli {

// Runs atualizador-cli with the given command line (program path first) and returns its exit
// status: 0 success, 1 the run or the start-up failed, 2 usage error.
// stop, when given, takes the program's termination signals: the run stops at its next safe
// point as the window's stop does.
int RunCli(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err,
           bool errIsTerminal, session::StopSignal* stop = nullptr);

}  // namespace cli
