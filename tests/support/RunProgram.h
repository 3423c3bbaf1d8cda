#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ProgramOutput {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs a built program with the test's environment and collects its two output streams.
ProgramOutput RunProgram(const std::vector<std::string>& argv);

// The built atualizador-cli.
const char* CliPath();

// Splits text into lines (a final line break ends the last line, it does not start another).
std::vector<std::string> Lines(const std::string& text);

}  // namespace testsupport
