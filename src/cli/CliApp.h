#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cli {

// Runs atualizador-cli with the given command line (program path first) and returns its exit
// status: 0 success, 1 the run or the start-up failed, 2 usage error.
int RunCli(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err,
           bool errIsTerminal);

}  // namespace cli
