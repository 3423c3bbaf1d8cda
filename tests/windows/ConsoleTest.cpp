#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "BuiltBeside.h"
#include "platform/PathText.h"
#include "platform/ProcessRunner.h"

namespace {

namespace fs = std::filesystem;

// The probe program, built beside this test program, looks at its console from inside.
std::string Probe() {
  return testsupport::BuiltBeside("process_probe.exe");
}

TEST(Console, TheConsoleReadsUtf8WhileTheProgramRunsAndOnlyAConsoleIsATerminal) {
  const fs::path output = fs::temp_directory_path() /
                          (L"atualizador-console-" + std::to_wstring(::GetCurrentProcessId()));
  platform::ProcessSpec command;
  command.argv = {Probe(), "console"};
  command.stdoutPath = platform::Utf8FromPath(output);
  // Standard error is the null device, which the C runtime's _isatty takes for a terminal.
  const platform::ProcessResult result = platform::ProcessRunner::Default().Run(command);
  std::ifstream in(output, std::ios::binary);
  int nullIsTerminal = -1;
  unsigned before = 0;
  int consoleIsTerminal = -1;
  unsigned during = 0;
  unsigned after = 0;
  in >> nullIsTerminal >> before >> consoleIsTerminal >> during >> after;
  in.close();
  std::error_code ignored;
  fs::remove(output, ignored);
  ASSERT_EQ(result.exitCode, 0);
  EXPECT_EQ(nullIsTerminal, 0);
  EXPECT_EQ(consoleIsTerminal, 1);
  EXPECT_NE(before, static_cast<unsigned>(CP_UTF8));
  EXPECT_EQ(during, static_cast<unsigned>(CP_UTF8));
  EXPECT_EQ(after, before);
}

}  // namespace
