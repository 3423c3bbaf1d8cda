/*
 * Integration tests for the updater's self-replacement, run against a fake update server and a
 * real probe executable. Each check asks for the announced version, downloads the new program,
 * checks that it is a native executable, runs it with --version to compare versions, and only then
 * swaps it in. Two swap strategies are covered. One replaces the file directly and keeps the
 * previous copy as atualizador.old. The other writes a shell script that waits for a given process
 * to end, moves the new file into place and restarts it. Every refused download must leave the
 * installed program and the folder's file list exactly as they were.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "RecordingUi.h"
#include "RunProgram.h"
#include "ScopedEnv.h"
#include "TestInstallation.h"
#include "api/UpdateServerClient.h"
#include "config/Config.h"
#include "files/SelfUpdate.h"
#include "platform/SwapScript.h"
#include "session/Session.h"
#include "session/Versao.h"

// Passed to posix_spawnp so the spawned sleep process inherits the test's environment.
extern char** environ;

namespace {

using testsupport::FakeReply;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::WriteFile;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// Reply carrying raw program bytes, as the download endpoint serves them.
FakeReply FileReply(const std::string& bytes) {
  FakeReply reply;
  reply.body = bytes;
  reply.contentType = "application/octet-stream";
  return reply;
}

std::string Native() {
  // The bytes of the probe executable built for this machine; it is the program every successful
  // download installs.
  return ReadFile(ATUALIZADOR_RESTART_PROBE);
}

// The same program built for another machine: only the ELF machine field differs.
std::string Foreign() {
  std::string bytes = Native();
  // Writes both bytes of the two-byte machine field so the result does not depend on what the
  // native high byte held.
  bytes[18] = 40;  // EM_ARM
  bytes[19] = 0;
  return bytes;
}

class SelfUpdateTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so session is ready here. The marker text "installed"
  // is what later checks compare against to prove the program was not replaced.
  SelfUpdateTest() {
    EXPECT_TRUE(session.InitConfig(installation.Path(), false, ui));
    WriteFile(installation.Path() + "atualizador", "installed");
  }

  void OfferVersion(const std::string& version) {
    // Registers the version reply for the versaoatualizador endpoint; tests that never call this
    // get the installation's default reply.
    installation.Reply("versaoatualizador", FakeReply::Json(R"({"versao":")" + version + "\"}"));
  }
  void Check(files::UpdaterReplacement& replacement) {
    // Runs one full check with the fixture's context and client and the given replacement
    // strategy.
    files::CheckAtualizacao(context, api, replacement);
  }
  // Nothing but the installed program, the fixture's files and what the test expects.
  Strings Files() {
    Strings names;
    // Sorted because directory_iterator gives no defined order, so the lists can be compared as a
    // whole.
    for (const auto& entry : fs::directory_iterator(installation.Path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::TestInstallation installation;
  testsupport::RecordingUi ui;
  session::Session session;
  // Declared after installation, ui and session, so it is built from members that already exist.
  session::RunContext context{session, ui, installation.Path()};
  // The base address is read through the lambda on each request, not captured once.
  api::UpdateServerClient api{
      session.Log(), [this] { return installation.Server().ApiBase(); }, {}};
  files::DirectReplacement direct;
};

TEST_F(SelfUpdateTest, TheSameVersionIsQuiet) {
  // With only the default version reply, exactly one request goes out: no download is attempted.
  Check(direct);
  EXPECT_TRUE(ui.lines.empty());
  EXPECT_EQ(installation.Server().Requests().size(), 1u);
}

TEST_F(SelfUpdateTest, ANewerUpdaterReplacesTheDesktopProgram) {
  OfferVersion("9.9.9.9");
  // The probe reports this value for --version, so it matches the offered version and the download
  // is accepted.
  const ScopedEnv version("ATUALIZADOR_PROBE_VERSION", "9.9.9.9");
  installation.Reply("download", FileReply(Native()));
  Check(direct);
  EXPECT_EQ(ui.lines, (Strings{"Baixando nova versão do programa atualizador...",
                               "Salvando arquivo baixado..."}));
  EXPECT_EQ(ReadFile(installation.Path() + "atualizador"), Native());
  // The replaced file must keep the owner execute bit so it can be started again.
  EXPECT_EQ(fs::status(installation.Path() + "atualizador").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  EXPECT_EQ(installation.Server().Requests().back().target,
            "/api/V1/download?registro=7B1D5C2E-94A3-4F6B-8E21-C0D4A9F3B712&filename="
            "atualizador/atualizador.exe&");
  // A successful swap leaves the previous program as atualizador.old and no atualizador.new
  // behind.
  EXPECT_EQ(Files(), (Strings{"Quorvel.ini", "atualizador", "atualizador.old", "libeay32.dll",
                              "ssleay32.dll"}));
  EXPECT_EQ(ReadFile(installation.Path() + "atualizador.old"), "installed");
  EXPECT_FALSE(ui.terminated);
}

// Covers download failures (HTTP 404 and 500) and bodies that are not a native program: an empty
// file, a shell script and a foreign-machine build. The fixture is reused, so each case clears the
// recorded lines and must leave the same four files.
TEST_F(SelfUpdateTest, ABadDownloadNeverReplacesTheProgram) {
  const struct {
    FakeReply reply;
    const char* line;
  } cases[] = {
      {FakeReply::Json("{}", 404), "Falha ao baixar o atualizador.exe"},
      {FakeReply::Json("{}", 500), "Falha ao baixar o atualizador.exe"},
      {FileReply(""),
       "O atualizador baixado não é um programa válido para este sistema; "
       "a versão atual foi mantida"},
      {FileReply("#!/bin/sh\necho\n"),
       "O atualizador baixado não é um programa válido para "
       "este sistema; a versão atual foi mantida"},
      {FileReply(Foreign()),
       "O atualizador baixado não é um programa válido para este sistema; "
       "a versão atual foi mantida"},
  };
  // A different version than the installed one, so each case gets as far as the download.
  OfferVersion("2.0.0.9");
  for (const auto& c : cases) {
    ui.lines.clear();
    installation.Reply("download", c.reply);
    Check(direct);
    ASSERT_FALSE(ui.lines.empty());
    EXPECT_EQ(ui.lines.back(), c.line);
    EXPECT_EQ(ReadFile(installation.Path() + "atualizador"), "installed");
    EXPECT_EQ(Files(), (Strings{"Quorvel.ini", "atualizador", "libeay32.dll", "ssleay32.dll"}));
  }
}

TEST_F(SelfUpdateTest, AFailedVersionRequestShowsTheClientsMessage) {
  installation.Reply("versaoatualizador", FakeReply::Json("{}", 503));
  Check(direct);
  EXPECT_EQ(ui.lines, (Strings{"Erro de conexão no servidor\r\nHTTP/1.1 503 Service "
                               "Unavailable\r\n"}));
}

// The offered version has a form the version conversion rejects, and the error propagates out of
// the check instead of becoming a message.
TEST_F(SelfUpdateTest, AVersionOfAnotherFormRaises) {
  OfferVersion("10.0.0.1");
  EXPECT_THROW(Check(direct), session::VersionConversionError);
}

// The downloaded updater tells its version when run; anything but the announced one, or no
// answer, keeps the installed program and leaves nothing behind.
TEST_F(SelfUpdateTest, ADownloadThatDoesNotTellTheAnnouncedVersionIsRefused) {
  const struct {
    const char* printed;  // by the downloaded program, as ATUALIZADOR_PROBE_VERSION
    std::string reason;
  } cases[] = {
      {"9.9.9.8", "informou a versão \"9.9.9.8\", e o servidor anunciou \"9.9.9.9\""},
      {"", "informou a versão \"atualizador\", e o servidor anunciou \"9.9.9.9\""},
      {"9.9.9.9 beta", "informou a versão \"beta\", e o servidor anunciou \"9.9.9.9\""},
  };
  OfferVersion("9.9.9.9");
  installation.Reply("download", FileReply(Native()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printed);
    ui.lines.clear();
    const ScopedEnv version("ATUALIZADOR_PROBE_VERSION", c.printed);
    Check(direct);
    ASSERT_FALSE(ui.lines.empty());
    EXPECT_EQ(ui.lines.back(),
              "Atualizador baixado recusado: " + c.reason + "; a versão atual foi mantida");
    EXPECT_EQ(ReadFile(installation.Path() + "atualizador"), "installed");
    EXPECT_EQ(Files(), (Strings{"Quorvel.ini", "atualizador", "libeay32.dll", "ssleay32.dll"}));
  }
}

// Stands in for the process runner: records what it was asked to run and answers as told.
class ScriptedRunner final : public platform::ProcessRunner {
 public:
  // Const because the interface is const; commands is mutable so calls can still be recorded.
  platform::ProcessResult Run(const platform::ProcessSpec& command) const override {
    commands.push_back(command);
    return result;
  }
  // Never used by the direct replacement these cases exercise; it reports failure if called.
  bool StartDetached(const platform::ProcessSpec&) const override { return false; }

  platform::ProcessResult result;
  mutable std::vector<platform::ProcessSpec> commands;
};

TEST_F(SelfUpdateTest, TheVersionCheckHasTenSecondsAndAnyFailureRefuses) {
  // The three scripted results stand for a timeout, a non-zero exit code 3 and a failure to start,
  // each mapped to its own refusal text.
  const struct {
    platform::ProcessResult result;
    const char* reason;
  } cases[] = {
      {{true, -1, "", false, true}, "não respondeu a --version em 10 segundos"},
      {{true, 3, "", false, false}, "--version terminou com o código 3"},
      {{false, -1, "Permission denied", false, false},
       "não pôde ser executado (Permission denied)"},
  };
  OfferVersion("9.9.9.9");
  installation.Reply("download", FileReply(Native()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    ScriptedRunner runner;
    runner.result = c.result;
    testsupport::RecordingUi scripted;
    // A context built on the scripted runner, so the --version check runs no real process.
    session::RunContext checked{session, scripted, installation.Path(), runner};
    files::CheckAtualizacao(checked, api, direct);
    ASSERT_EQ(runner.commands.size(), 1u);
    const platform::ProcessSpec& command = runner.commands[0];
    // The downloaded file is checked under the name atualizador.new, next to the installed
    // program, before any swap.
    EXPECT_EQ(command.argv, (Strings{installation.Path() + "atualizador.new", "--version"}));
    // 10000 ms is the ten-second limit named in the refusal text.
    EXPECT_EQ(command.timeLimit, std::chrono::milliseconds(10000));
    EXPECT_EQ(command.stdinPath, "/dev/null");
    ASSERT_FALSE(scripted.lines.empty());
    EXPECT_EQ(scripted.lines.back(), std::string("Atualizador baixado recusado: ") + c.reason +
                                         "; a versão atual foi mantida");
    EXPECT_EQ(ReadFile(installation.Path() + "atualizador"), "installed");
    // After a refusal the checked atualizador.new is removed, so the folder matches its starting
    // list.
    EXPECT_EQ(Files(), (Strings{"Quorvel.ini", "atualizador", "libeay32.dll", "ssleay32.dll"}));
  }
}

TEST_F(SelfUpdateTest, TheCommandLinePutsThePreviousUpdaterBack) {
  OfferVersion("9.9.9.9");
  const ScopedEnv version("ATUALIZADOR_PROBE_VERSION", "9.9.9.9");
  installation.Reply("download", FileReply(Native()));
  Check(direct);
  ASSERT_EQ(ReadFile(installation.Path() + "atualizador"), Native());

  // Runs the real command-line program as a separate process against the same installation folder.
  const Strings rollback = {testsupport::CliPath(), "--dir", installation.Path(),
                            "--rollback-updater"};
  const testsupport::ProgramOutput first = testsupport::RunProgram(rollback);
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(testsupport::Lines(first.out),
            Strings{"Atualizador anterior restaurado em " + installation.Path() + "atualizador"});
  // Rollback moves atualizador.old back: the "installed" marker returns and the .old file is gone.
  EXPECT_EQ(ReadFile(installation.Path() + "atualizador"), "installed");
  EXPECT_FALSE(fs::exists(installation.Path() + "atualizador.old"));

  // Nothing left to put back: the current one stays.
  const testsupport::ProgramOutput second = testsupport::RunProgram(rollback);
  // A second rollback has no atualizador.old to use, so it exits with code 1 and leaves the
  // program alone.
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_EQ(testsupport::Lines(second.out),
            Strings{"Não há atualizador anterior para restaurar (" + installation.Path() +
                    "atualizador.old não existe)."});
  EXPECT_EQ(ReadFile(installation.Path() + "atualizador"), "installed");
}

TEST(SwapScript, QuotesPathsAndStartsTheUpdaterByItsName) {
  // The target path holds a blank and a single quote, and the pid is 4242.
  const std::optional<std::string> script =
      platform::SwapScript("/opt/a b/Velho's.bin", "/opt/a b/", 4242);
  // The script polls the pid with kill -0 once a second until the process is gone. It then moves
  // atualizador.new over the target, makes it executable, starts ./atualizador in the folder with
  // all streams detached, and deletes itself. Each path is single-quoted, and an embedded quote
  // becomes '\'' (close, escaped quote, reopen).
  EXPECT_EQ(script,
            "#!/bin/sh\n"
            "while kill -0 4242 2>/dev/null; do sleep 1; done\n"
            "mv -f '/opt/a b/atualizador.new' '/opt/a b/Velho'\\''s.bin'\n"
            "chmod 755 '/opt/a b/Velho'\\''s.bin'\n"
            "cd '/opt/a b/' && ./atualizador </dev/null >/dev/null 2>&1 &\n"
            "rm -f '/opt/a b/copia.sh'\n");
}

// A process standing in for the running updater until the test ends it.
class Sleeper {
 public:
  Sleeper() {
    // posix_spawnp takes non-const char pointers, so the arguments live in writable arrays.
    char sleep[] = "sleep";
    char seconds[] = "60";
    char* argv[] = {sleep, seconds, nullptr};
    // The child sleeps for 60 s, long enough to outlive the checks made while it runs.
    EXPECT_EQ(posix_spawnp(&pid_, "sleep", nullptr, nullptr, argv, environ), 0);
  }
  ~Sleeper() { End(); }
  Sleeper(const Sleeper&) = delete;
  Sleeper& operator=(const Sleeper&) = delete;
  pid_t Pid() const { return pid_; }
  // pid_ of zero marks an ended or never-started child, so End and the destructor can both run
  // safely.
  void End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Reaping matters: kill -0 still succeeds on an unreaped zombie, so without waitpid the swap
    // script would keep waiting.
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
};

bool WaitFor(const std::string& path) {
  // Polls every 50 ms for at most 200 tries, about 10 s.
  for (int i = 0; i < 200 && !fs::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return fs::exists(path);
}

TEST(SwapScriptRun, SwapsTheProgramAfterItEndsAndStartsItAgain) {
  testsupport::TestInstallation installation;
  // Blanks and a quote in the installation folder must not break the script.
  const std::string dir = installation.Path() + "Quorvel d'Oeste/";
  fs::create_directory(dir);
  testsupport::WriteFile(dir + "Quorvel.ini",
                         "[Sistema]\r\nServer=" + installation.Server().ApiBase() + "\r\n");
  const std::string exe = dir + "atualizador";
  WriteFile(exe, "old program");
  installation.Reply("versaoatualizador", FakeReply::Json(R"({"versao":"9.0.0.0"})"));
  installation.Reply("download", FileReply(Native()));

  testsupport::RecordingUi ui;
  session::Session session;
  session::RunContext context{session, ui, dir};
  ASSERT_TRUE(session.InitConfig(dir, false, ui));
  api::UpdateServerClient api{session.Log(), [&] { return installation.Server().ApiBase(); }, {}};
  Sleeper running;
  const ScopedEnv version("ATUALIZADOR_PROBE_VERSION", "9.0.0.0");
  // The script will wait on the sleeper's pid, as if it were the running updater.
  files::SwapScriptReplacement swap(exe, running.Pid());
  files::CheckAtualizacao(context, api, swap);
  // This strategy asks the UI to end the program so the script can do the swap. Before that, the
  // script copia.sh has been written and the old program saved.
  EXPECT_TRUE(ui.terminated);
  EXPECT_TRUE(fs::exists(dir + "copia.sh"));
  EXPECT_EQ(ReadFile(dir + "atualizador.old"), "old program");

  // While the old program runs, nothing is swapped.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(ReadFile(exe), "old program");
  running.End();

  // The file reiniciado is taken as the sign that the swapped program was started by the script.
  ASSERT_TRUE(WaitFor(dir + "reiniciado"));
  EXPECT_EQ(ReadFile(exe), Native());
  EXPECT_TRUE(WaitFor(dir + "atualizador"));
  // The script deletes itself last, and possibly after reiniciado appears, so this waits up to 100
  // × 50 ms for that.
  for (int i = 0; i < 100 && fs::exists(dir + "copia.sh"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(fs::exists(dir + "copia.sh"));
  EXPECT_FALSE(fs::exists(dir + "atualizador.new"));
}

}  // namespace
