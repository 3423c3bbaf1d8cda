#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "platform/ProcessRunner.h"

namespace {

// More than any pipe or socket buffer holds, with every byte value, so the feeding must go on
// while the program reads.
std::string Bytes() {
  std::string bytes;
  for (int i = 0; i < 3 * 1024 * 1024; ++i)
    bytes.push_back(static_cast<char>(i * 7 % 256));
  return bytes;
}

TEST(ProcessInput, ComesFromBytesOrFromAFile) {
  testsupport::TempDir dir;
  const std::string bytes = Bytes();
  testsupport::WriteFile(dir.Path() + "entrada", bytes);
  platform::ProcessSpec fromBytes;
  fromBytes.stdinBytes = bytes;
  platform::ProcessSpec fromFile;
  fromFile.stdinPath = dir.Path() + "entrada";
  for (platform::ProcessSpec* command : {&fromBytes, &fromFile}) {
    command->argv = {"cat"};
    command->stdoutPath = dir.Path() + "saida";
    const platform::ProcessResult result = platform::ProcessRunner::Default().Run(*command);
    EXPECT_TRUE(result.started) << result.error;
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(testsupport::ReadFile(dir.Path() + "saida") == bytes);
  }
}

TEST(ProcessInput, AProgramThatReadsNothingEndsTheFeeding) {
  platform::ProcessSpec command;
  command.argv = {"sh", "-c", "exit 4"};
  command.stdinBytes = Bytes();
  // Neither a SIGPIPE nor a wait for ever: the run ends with the program's own status.
  const platform::ProcessResult result = platform::ProcessRunner::Default().Run(command);
  EXPECT_EQ(result.exitCode, 4);
}

TEST(ProcessInput, AMissingInputFileKeepsTheProgramFromStarting) {
  testsupport::TempDir dir;
  platform::ProcessSpec command;
  command.argv = {"cat"};
  command.stdinPath = dir.Path() + "nao-existe";
  const platform::ProcessResult result = platform::ProcessRunner::Default().Run(command);
  EXPECT_FALSE(result.started && result.exitCode == 0);
}

TEST(ProcessInput, BytesAreNotHandedToAProgramThatOutlivesTheRun) {
  platform::ProcessSpec command;
  command.argv = {"true"};
  command.stdinBytes = "x";
  EXPECT_FALSE(platform::ProcessRunner::Default().StartDetached(command));
}

}  // namespace
