#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "BuiltBeside.h"
#include "platform/ProcessRunner.h"
#include "platform/TerminationSignals.h"

namespace {

namespace fs = std::filesystem;

// The probe program, built beside this test program, interrupts itself in a console of its own.
std::string Probe() {
  return testsupport::BuiltBeside("process_probe.exe");
}

TEST(TerminationSignals, TheFirstInterruptStopsTheSecondEndsTheProgram) {
  const fs::path output = fs::temp_directory_path() /
                          (L"atualizador-interrupcoes-" + std::to_wstring(::GetCurrentProcessId()));
  const std::u8string outputName = output.u8string();
  const struct {
    const char* times;
    int exitCode;
  } cases[] = {{"1", 0}, {"2", 130}};
  for (const auto& c : cases) {
    platform::ProcessSpec command;
    command.argv = {Probe(), "interrupt", c.times};
    command.stdoutPath = std::string(outputName.begin(), outputName.end());
    const platform::ProcessResult result = platform::ProcessRunner::Default().Run(command);
    std::ifstream in(output, std::ios::binary);
    const std::string printed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    EXPECT_EQ(result.exitCode, c.exitCode) << c.times;
    // onFirst ran once, on the watcher, whatever came after.
    EXPECT_EQ(printed, "primeiro\n") << c.times;
  }
  std::error_code ignored;
  fs::remove(output, ignored);
}

TEST(TerminationSignals, OnceGoneTheInterruptEndsTheProgramAsUsual) {
  platform::ProcessSpec command;
  command.argv = {Probe(), "released"};
  const platform::ProcessResult result = platform::ProcessRunner::Default().Run(command);
  // Ended by the system's own handling (Windows with STATUS_CONTROL_C_EXIT, Wine with 0), not
  // kept alive by a handler left behind.
  EXPECT_TRUE(result.started);
  EXPECT_NE(result.exitCode, 8);
}

TEST(TerminationSignals, OnlyOneAtATimeTakesTheInterruptsOver) {
  {
    const platform::TerminationSignals first([] {});
    const platform::TerminationSignals second([] {});
    EXPECT_TRUE(first.Active());
    EXPECT_FALSE(second.Active());
  }
  const platform::TerminationSignals again([] {});
  EXPECT_TRUE(again.Active());
}

}  // namespace
