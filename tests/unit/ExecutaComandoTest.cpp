#include <gtest/gtest.h>

#include <filesystem>

#include "RecordingUi.h"
#include "TempDir.h"
#include "platform/ProcessRunner.h"
#include "session/RunContext.h"

namespace {

class ExecutaComandoTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  testsupport::RecordingUi ui;
  session::Session session;
  session::RunContext context{session, ui, dir.Path(), platform::ProcessRunner::Default()};
};

TEST_F(ExecutaComandoTest, RunsTheArgumentVectorWithoutAShellAndWaits) {
  // Shell syntax in an argument stays literal: the file gets exactly this name.
  const std::string name = dir.Path() + "a b;$(echo x)&'\"";
  ASSERT_TRUE(session::ExecutaComando(context, {"touch", name}));
  EXPECT_TRUE(std::filesystem::exists(name));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "x"));
}

TEST_F(ExecutaComandoTest, TrueEvenWhenTheProgramFails) {
  EXPECT_TRUE(session::ExecutaComando(context, {"false"}));
}

TEST_F(ExecutaComandoTest, FalseWhenTheProgramCannotStart) {
  EXPECT_FALSE(session::ExecutaComando(context, {dir.Path() + "no-such-program"}));
  EXPECT_FALSE(session::ExecutaComando(context, {}));
}

TEST(ProcessRunner, ReportsTheExitCodeAndRedirectsOutput) {
  testsupport::TempDir dir;
  platform::ProcessSpec command;
  command.argv = {"sh", "-c", "echo out; echo err >&2; exit 3"};
  command.stdoutPath = dir.Path() + "o";
  command.stderrPath = dir.Path() + "e";
  const platform::ProcessResult result = platform::ProcessRunner::Default().Run(command);
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(testsupport::ReadFile(*command.stdoutPath), "out\n");
  EXPECT_EQ(testsupport::ReadFile(*command.stderrPath), "err\n");
}

}  // namespace
