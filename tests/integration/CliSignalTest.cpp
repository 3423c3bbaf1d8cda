/*
 * Spawns the command-line program with posix_spawn so the test holds its pid, waits until the fake
 * server has received the active check, whose reply is made to stall, and then sends SIGINT. The
 * program must then end by itself with status 1, and the last line of its stdout, redirected to a
 * file, must be the run's error closing line. A child that outlives the wait is killed and reaped
 * before the test fails.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "RunLines.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "TestInstallation.h"

// Passed to posix_spawn so the child inherits the test's environment.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using testsupport::FakeReply;

// The command-line program stops on the interrupt key as the window stops on "Sim": the request
// under way ends, the closing error line is written and the program ends with status 1.
TEST(CliSignalTest, AnInterruptStopsTheRunWithItsClosingLines) {
  testsupport::TestInstallation installation;
  installation.WriteIni();
  FakeReply stall = FakeReply::Json(R"({"ativo":true})");
  // Stall holds the request open, so the interrupt arrives while it is under way.
  stall.mode = FakeReply::Mode::Stall;
  stall.stallFor = 20s;
  installation.Reply("update/ativo", stall);
  const std::string output = installation.Path() + "saida.txt";

  const std::vector<std::string> arguments = {
      testsupport::CliPath(), "--dir",    installation.Path(), "--profile", "Loja",
      "--no-program",         "--no-nfe", "--no-nfse",         "--no-pdv"};
  // posix_spawn wants a null-terminated char* array; the pointers stay valid as long as arguments
  // lives.
  std::vector<char*> argv;
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ASSERT_EQ(posix_spawn_file_actions_init(&actions), 0);
  // Descriptor 1 of the child is opened on the output file, so stdout can be read back after exit.
  ASSERT_EQ(posix_spawn_file_actions_addopen(&actions, 1, output.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600),
            0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0);

  bool asked = false;
  // Polls every 50 ms for at most 600 tries, about 30 s, until the stalled request shows up.
  for (int i = 0; i < 600 && !asked; ++i) {
    for (const auto& request : installation.Server().Requests())
      asked = asked || request.target == "/api/V1/update/ativo";
    if (!asked) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(asked) << testsupport::ReadFile(output);
  ASSERT_EQ(kill(pid, SIGINT), 0);

  int status = 0;
  pid_t ended = 0;
  // The stall lasts 20 s: a program still running after 10 s did not take the interrupt.
  for (int i = 0; i < 200 && ended == 0; ++i) {
    // WNOHANG returns 0 while the child still runs, so the loop waits up to 200 × 50 ms = 10 s.
    ended = waitpid(pid, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(50ms);
  }
  // A child that never ended is killed and reaped, so it does not outlive the test.
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the interrupt did not stop the run";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::vector<std::string> lines = testsupport::Lines(testsupport::ReadFile(output));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Erro na atualização. Verifique as mensagens anteriores.");
}

}  // namespace
