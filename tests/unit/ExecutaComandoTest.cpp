/*
 * Tests running external programs, through session::ExecutaComando with a RunContext built by the
 * fixture and through platform::ProcessRunner::Default().Run with a ProcessSpec. The checks cover
 * arguments passed without a shell, a result that is false only when nothing could start, exit
 * codes and redirected output, ending a long program by a stop callback or a time limit, and the
 * signal mask the child inherits.
 */
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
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
  // Declared after dir, ui and session because it is built from them, and members are initialised
  // in declaration order.
  session::RunContext context{session, ui, dir.Path(), platform::ProcessRunner::Default()};
};

TEST_F(ExecutaComandoTest, RunsTheArgumentVectorWithoutAShellAndWaits) {
  // Shell syntax in an argument stays literal: the file gets exactly this name.
  const std::string name = dir.Path() + "a b;$(echo x)&'\"";
  ASSERT_TRUE(session::ExecutaComando(context, {"touch", name}));
  EXPECT_TRUE(std::filesystem::exists(name));
  // A shell would have expanded $(echo x) into a file named x, so its absence shows that no shell
  // ran.
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "x"));
}

TEST_F(ExecutaComandoTest, TrueEvenWhenTheProgramFails) {
  // The program's non-zero exit status does not turn the result false.
  EXPECT_TRUE(session::ExecutaComando(context, {"false"}));
}

TEST_F(ExecutaComandoTest, FalseWhenTheProgramCannotStart) {
  EXPECT_FALSE(session::ExecutaComando(context, {dir.Path() + "no-such-program"}));
  // An empty vector names no program, so it fails like a missing program does.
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

TEST(ProcessRunner, AStopOrTheTimeLimitEndsAProgramThatWouldRunOn) {
  const struct {
    const char* what;
    bool stop;
    bool limit;
  } cases[] = {{"stop", true, false}, {"time limit", false, true}};
  // Each case sets only one way to end sleep 300, so the stopped and timedOut flags show which one
  // acted.
  for (const auto& c : cases) {
    platform::ProcessSpec command;
    command.argv = {"sleep", "300"};
    int asked = 0;
    // Answers true from the third question on: the program is running by then.
    if (c.stop) command.stopRequested = [&asked] { return ++asked > 2; };
    if (c.limit) command.timeLimit = std::chrono::milliseconds(200);
    const platform::ProcessResult result = platform::ProcessRunner::Default().Run(command);
    EXPECT_TRUE(result.started) << c.what;
    EXPECT_EQ(result.stopped, c.stop) << c.what;
    EXPECT_EQ(result.timedOut, c.limit) << c.what;
    // A program ended by the runner reports -1 as its exit code.
    EXPECT_EQ(result.exitCode, -1) << c.what;
  }
}

TEST(ProcessRunner, TheProgramStartsWithTheStopSignalsUnblocked) {
  testsupport::TempDir dir;
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigset_t previous;
  // SIGINT stays blocked in this thread only around the Run call, and the old mask is restored
  // before any expectation can end the test.
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
  platform::ProcessSpec command;
  command.argv = {"sh", "-c", "grep SigBlk /proc/self/status"};
  command.stdoutPath = dir.Path() + "o";
  const platform::ProcessResult result = platform::ProcessRunner::Default().Run(command);
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &previous, nullptr), 0);
  EXPECT_EQ(result.exitCode, 0);
  // The child's status shows an empty blocked set even though the parent had SIGINT blocked.
  EXPECT_EQ(testsupport::ReadFile(*command.stdoutPath), "SigBlk:\t0000000000000000\n");
}
