/*
 * Runs a program with both output streams sent to files in a scratch folder and reads them back;
 * Lines splits such text into lines.
 */
#include "RunProgram.h"

#include <stdexcept>

#include "TempDir.h"
#include "platform/ProcessRunner.h"

namespace testsupport {

ProgramOutput RunProgram(const std::vector<std::string>& argv) {
  TempDir scratch;
  platform::ProcessSpec command;
  command.argv = argv;
  command.stdoutPath = scratch.Path() + "out";
  command.stderrPath = scratch.Path() + "err";
  // Both files are read in the return statement, before the scratch folder is removed as the
  // function ends.
  const platform::ProcessResult result = platform::ProcessRunner::Default().Run(command);
  // Only a failure to start throws; a program that ran and failed returns its exit code.
  if (!result.started) throw std::runtime_error("cannot start " + argv.at(0) + ": " + result.error);
  return {result.exitCode, ReadFile(*command.stdoutPath), ReadFile(*command.stderrPath)};
}

const char* CliPath() {
  return ATUALIZADOR_CLI_PATH;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < text.size()) {
    const std::string::size_type end = text.find('\n', start);
    // The last piece is kept without a line break: "a\nb" gives "a", "b", while "a\n" gives only
    // "a" because start then reaches the end.
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace testsupport
