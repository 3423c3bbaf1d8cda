/*
 * Checks the two locks that keep updaters apart: the lock file in the installation folder, taken
 * through app::InstanceLock, and the database's named lock, taken with GET_LOCK. Each test holds a
 * lock from outside the program, runs the command-line updater, expects exit status 1 and a line
 * naming the holder, and checks that no run started. It then releases the lock and expects the
 * next run to go on. RunsStarted counts "list?tipo=" requests to the fake server as the sign that
 * a run got past the lock.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "MariaDbServer.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "TestInstallation.h"
#include "VersionChain.h"
#include "app/InstanceLock.h"
#include "db/Connection.h"
#include "dbupdate/UpdateLock.h"
#include "platform/HostInfo.h"

// posix_spawnp passes it so that flock runs with the test's environment.
extern char** environ;

namespace {

using testsupport::FakeReply;
using testsupport::Lines;
using testsupport::MariaDbServer;
using Strings = std::vector<std::string>;

// One updater at a time: the lock file of the installation folder and the database's lock.
class CliLockTest : public ::testing::Test {
 protected:
  testsupport::ProgramOutput Cli(Strings args) {
    args.insert(args.begin(), {testsupport::CliPath(), "--dir", installation.Path(), "--profile",
                               "Loja", "--no-program", "--no-pdv"});
    return testsupport::RunProgram(args);
  }
  size_t RunsStarted() {
    const auto requests = installation.Server().Requests();
    // A run that got past the folder lock sends a request whose target begins with
    // "/api/V1/list?tipo="; its count shows how many runs started.
    return static_cast<size_t>(std::count_if(requests.begin(), requests.end(), [](const auto& r) {
      return r.target.rfind("/api/V1/list?tipo=", 0) == 0;
    }));
  }
  static bool Has(const std::string& out, const std::string& line) {
    const Strings lines = Lines(out);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::string LockPath() const { return installation.Path() + app::InstanceLock::kFileName; }

  testsupport::TestInstallation installation;
};

TEST_F(CliLockTest, ASecondUpdaterOnTheFolderSaysWhoHoldsItAndEnds) {
  std::string refusal;
  // The lock is taken inside the test process, so the holder line names this process id and
  // computer; the time after "desde " varies, hence the prefix match.
  auto lock =
      app::InstanceLock::Take(platform::FileSystem::Default(), installation.Path(), refusal);
  ASSERT_TRUE(lock) << refusal;
  const auto held = Cli({});
  EXPECT_EQ(held.exitCode, 1);
  const std::string holder = "Outro atualizador está em execução nesta instalação: processo " +
                             std::to_string(::getpid()) + " em " + platform::ComputerName() +
                             " desde ";
  const Strings lines = Lines(held.out);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.rfind(holder, 0) == 0;
  })) << held.out;
  EXPECT_EQ(lines.back(), "Erro na atualização. Verifique as mensagens anteriores.");
  EXPECT_EQ(RunsStarted(), 0u);

  // Releasing the lock lets the next run proceed and start exactly one run.
  lock.reset();
  const auto freed = Cli({});
  EXPECT_EQ(freed.out.find("Outro atualizador"), std::string::npos) << freed.out;
  EXPECT_EQ(RunsStarted(), 1u);
}

TEST_F(CliLockTest, ALockFileLeftByAKilledUpdaterLocksNothing) {
  // The file's text describes a holder that no longer exists; the refusal prints it as read,
  // followed by the path in parentheses.
  testsupport::WriteFile(LockPath(), "processo 4242 em OUTRA desde 01/01/2026 08:00:00\n");
  // A process that holds the file's lock the way an updater does, until it is killed; its
  // command does not inherit the lock, so killing it frees the file.
  const std::string path = LockPath();
  std::vector<char*> argv = {const_cast<char*>("flock"),      const_cast<char*>("-o"),
                             const_cast<char*>(path.c_str()), const_cast<char*>("sleep"),
                             const_cast<char*>("600"),        nullptr};
  // In a process group of its own, so that killing the group ends flock and its command: an
  // orphaned command would keep the test's output open and hold the test runner for its sleep.
  posix_spawnattr_t attributes;
  ASSERT_EQ(posix_spawnattr_init(&attributes), 0);
  ASSERT_EQ(posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP), 0);
  // Process group 0 makes flock the leader of a new group whose id is its own pid, which
  // kill(-holder) addresses below.
  ASSERT_EQ(posix_spawnattr_setpgroup(&attributes, 0), 0);
  pid_t holder = 0;
  const int spawned = ::posix_spawnp(&holder, "flock", nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  ASSERT_EQ(spawned, 0);
  bool locked = false;
  // The test's own lock attempt fails once flock holds the file; it polls every 5 ms up to 2000
  // times.
  for (int tries = 0; tries < 2000 && !locked; ++tries) {
    std::error_code error;
    locked = !platform::FileSystem::Default().TryLockForWriting(path, 0644, error);
    if (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(locked) << "flock did not take the lock";

  const auto held = Cli({});
  EXPECT_EQ(held.exitCode, 1);
  EXPECT_TRUE(Has(held.out,
                  "Outro atualizador está em execução nesta instalação: processo 4242 em OUTRA "
                  "desde 01/01/2026 08:00:00 (" +
                      path + ")"))
      << held.out;
  EXPECT_EQ(RunsStarted(), 0u);

  // Kills the whole group, flock and its sleep, and waitpid reaps flock so that the lock is surely
  // gone before the next run.
  ASSERT_EQ(::kill(-holder, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  const auto freed = Cli({});
  EXPECT_EQ(freed.out.find("Outro atualizador"), std::string::npos) << freed.out;
  EXPECT_EQ(RunsStarted(), 1u);
  // The new holder wrote itself over what the dead one had left.
  EXPECT_EQ(testsupport::ReadFile(path).rfind("processo ", 0), 0u);
  EXPECT_EQ(testsupport::ReadFile(path).find("4242"), std::string::npos);
}

TEST_F(CliLockTest, AnotherStationsDatabaseUpdateStopsThisOneBeforeAnyChange) {
  if (!MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture (scripts/mariadb start)";
  testsupport::ScopedDatabase databases("cli_trava", testsupport::ScopedDatabase::Databases::kTwo);
  testsupport::SeedInstallation(databases.Name(), "REG-7", "1.2.5.0");
  installation.WriteDatabaseProfile("Loja", databases.Name(), databases.SecondName());
  testsupport::VersionChain chain(installation);
  chain.Step("1.2.5.0", "1.2.6.0");
  chain.Step("1.2.6.0", "1.2.7.0");
  chain.NoDefinitions();
  installation.Reply("update/ativo", FakeReply::Json(R"({"ativo":true})"));
  installation.Reply("update/atualizado", FakeReply::Json("{}"));

  // The other station: a connection of its own holding the database's lock.
  db::Connection station;
  db::ConnectionSettings settings;
  settings.host = MariaDbServer::Host();
  settings.port = static_cast<unsigned>(MariaDbServer::Port());
  settings.user = "root";
  settings.password = MariaDbServer::Password();
  settings.database = databases.Name();
  ASSERT_TRUE(station.Connect(settings)) << station.LastError();
  db::ResultSet taken;
  // GET_LOCK with timeout 0 returns "1" only when the lock was free and is now held by this
  // connection.
  ASSERT_TRUE(
      station.Query("SELECT GET_LOCK(?, 0)", {dbupdate::UpdateLockName(databases.Name())}, taken));
  ASSERT_EQ(taken.Rows().at(0).at(0), "1");
  db::ResultSet self;
  ASSERT_TRUE(station.Query(
      "SELECT HOST FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID()", self));
  std::string host = self.Value(0, "HOST").value_or("");
  // PROCESSLIST gives "host:port"; cutting at the last ':' leaves the host the refusal names, and
  // without a ':' the string stays whole.
  host = host.substr(0, host.rfind(':'));

  const auto refused = Cli({"--database", "-ib"});
  EXPECT_EQ(refused.exitCode, 1) << refused.out;
  EXPECT_TRUE(Has(refused.out, "Outra estação está atualizando este banco de dados: " + host))
      << refused.out;
  // Neither the version row nor the schema changed before the refusal.
  EXPECT_EQ(MariaDbServer::Query("SELECT versao, atualizar FROM tbl_versao", databases.Name()),
            (MariaDbServer::Rows{{"1.2.5.0", "0"}}));
  EXPECT_TRUE(MariaDbServer::Query("SHOW TABLES LIKE 'v_1_2_6_0'", databases.Name()).empty());

  // The station's connection ends, as when its updater crashes: the lock goes with it.
  station.Disconnect();
  const auto updated = Cli({"--database", "-ib"});
  EXPECT_EQ(updated.exitCode, 0) << updated.out;
  EXPECT_EQ(MariaDbServer::Query("SELECT versao, atualizar FROM tbl_versao", databases.Name()),
            (MariaDbServer::Rows{{"1.2.7.0", "0"}}));
}

}  // namespace
