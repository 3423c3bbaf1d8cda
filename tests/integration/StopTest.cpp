/*
 * Tests that a stop request ends work running on another thread promptly. The cases are a database
 * script stopped in the middle of a statement or before it starts, update-server transfers
 * cancelled during a page pause or a stalled reply, and a connection to a server that never
 * greets. The work runs under std::async; Eventually polls until it has reached the point where
 * the test interrupts it, and Finished gives it sixty seconds to end before the whole process is
 * terminated. The script tests need the MariaDB fixture and skip without it.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "FakeUpdateServer.h"
#include "MariaDbServer.h"
#include "RecordingUi.h"
#include "ScopedEnv.h"
#include "TestInstallation.h"
#include "api/UpdateServerClient.h"
#include "db/Connection.h"
#include "dbupdate/ScriptExecution.h"
#include "session/Session.h"

namespace {

using namespace std::chrono_literals;
using testsupport::FakeReply;
using testsupport::MariaDbServer;
using testsupport::ScopedDatabase;

// The only line the UI may show after a script is stopped.
constexpr const char* kStopped = "Execução interrompida pelo operador";

// Waits for work running on another thread; a stop that is not honoured fails the test instead
// of holding the suite until the work ends by itself.
template <typename T>
T Finished(std::future<T>& work) {
  // The failure is recorded before terminate, because the future from std::async would block in
  // its destructor until the work ends; terminating is the only way not to wait.
  if (work.wait_for(60s) != std::future_status::ready) {
    ADD_FAILURE() << "the stop was not honoured";
    std::terminate();
  }
  return work.get();
}

// Polls until the condition holds (the other thread has reached the point the test stops it at).
template <typename Condition>
bool Eventually(Condition condition) {
  // 600 polls 50 ms apart give the other thread about thirty seconds to reach the point.
  for (int i = 0; i < 600; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

class StopScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture (scripts/mariadb start)";
    // Two scoped databases are made and the "Loja" profile points at both; the profile must be
    // written before InitConfig reads the configuration.
    databases.emplace("parada", ScopedDatabase::Databases::kTwo);
    installation.WriteDatabaseProfile("Loja", databases->Name(), databases->SecondName());
    ASSERT_TRUE(session.InitConfig(installation.Path(), false, ui));
  }

  // True while the server's process list shows a query whose text is exactly the statement; the
  // count is read from the first cell of the first row.
  static bool Running(const std::string& statement) {
    return MariaDbServer::Query(
               "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO = '" + statement +
               "'")[0][0] != "0";
  }

  testsupport::TestInstallation installation;
  testsupport::RecordingUi ui;
  session::Session session;
  // Members are built in declaration order: the context needs the session, UI and installation
  // before it, and the script execution needs the connections.
  session::RunContext context{session, ui, installation.Path()};
  dbupdate::DatabaseConnections connections{context};
  dbupdate::ScriptExecution scripts{context, connections};
  std::optional<ScopedDatabase> databases;
};

TEST_F(StopScriptTest, ARunningStatementIsKilledAndTheRestOfTheScriptNeverRuns) {
  // The statements of a script are separated by "^". SLEEP(300) keeps the first one running until
  // the stop, so passing means it was killed on the server and the CREATE TABLE after it never
  // ran.
  const std::string sleep = "SELECT SLEEP(300)";
  auto work = std::async(std::launch::async, [&] {
    return scripts.ExecuteScript("Loja", sleep + "^CREATE TABLE depois (n INT)^",
                                 dbupdate::ServerType::Dados, false);
  });
  ASSERT_TRUE(Eventually([&] { return Running(sleep); }));
  context.Stop().Request();
  EXPECT_FALSE(Finished(work));
  EXPECT_EQ(ui.lines, std::vector<std::string>{kStopped});
  EXPECT_FALSE(Running(sleep));
  EXPECT_TRUE(MariaDbServer::Query("SHOW TABLES LIKE 'depois'", databases->Name()).empty());
}

TEST_F(StopScriptTest, AStopBeforeTheScriptRunsNoStatement) {
  // A stop requested before ExecuteScript is seen before any statement runs.
  context.Stop().Request();
  EXPECT_FALSE(scripts.ExecuteScript("Loja", "CREATE TABLE antes (n INT)^",
                                     dbupdate::ServerType::Dados, false));
  EXPECT_EQ(ui.lines, std::vector<std::string>{kStopped});
  EXPECT_TRUE(MariaDbServer::Query("SHOW TABLES LIKE 'antes'", databases->Name()).empty());
  // The stop stays in force until Reset; after it the same script runs and succeeds.
  context.Stop().Reset();
  EXPECT_TRUE(scripts.ExecuteScript("Loja", "CREATE TABLE antes (n INT)^",
                                    dbupdate::ServerType::Dados, false));
}

class StopTransferTest : public ::testing::Test {
 protected:
  // The page pause is set to ten minutes through the environment, so the paged call can only end
  // early by being cancelled.
  testsupport::ScopedEnv longPause{"ATUALIZADOR_PAGE_PAUSE_MS", "600000"};
  testsupport::FakeUpdateServer server;
  logging::Logs log;
  api::UpdateServerClient api{log, [this] { return server.ApiBase(); }, {}};
};

TEST_F(StopTransferTest, APagePauseEndsAtOnceAndLaterRequestsFailUntilReset) {
  server.Reply(
      "/api/V1/update/scriptcontrole?registro=R&versao=1.2.7.0&tabela=tbl_menu&"
      "current_page=1",
      FakeReply::Json(R"({"data":[],"morepages":false})"));
  auto work = std::async(std::launch::async, [&] {
    nlohmann::json rows;
    return api.DownloadControle("R", "1.2.7.0", "tbl_menu", 1, rows);
  });
  // After 100 ms the call is inside its pause, which comes before its request: Cancel ends it with
  // code -1 and nothing sent.
  std::this_thread::sleep_for(100ms);
  api.Cancel();
  EXPECT_FALSE(Finished(work));
  EXPECT_EQ(api.LastCode(), -1);
  EXPECT_TRUE(server.Requests().empty());
  // While the cancel holds, a later request fails as well and gives an empty version.
  EXPECT_EQ(api.maxVersao(), "");
  EXPECT_NE(api.LastMessage().find(api::kCanceledTransfer), std::string::npos) << api.LastMessage();

  // Only ResetCancel makes the client send requests again.
  api.ResetCancel();
  server.Reply("/api/V1/update/maxversao", FakeReply::Json(R"({"versao":"1.2.7.0"})"));
  EXPECT_EQ(api.maxVersao(), "1.2.7.0");
}

TEST_F(StopTransferTest, ATransferThatHangsEndsAtOnce) {
  // The stalled reply holds the transfer once the request has arrived. Cancel must end it well
  // before the five-second stall does, giving an empty version and code -1.
  FakeReply stall = FakeReply::Json(std::string(1000, 'x'));
  stall.mode = FakeReply::Mode::Stall;
  stall.stallFor = 5s;
  server.Reply("/api/V1/update/maxversao", stall);
  auto work = std::async(std::launch::async, [&] { return api.maxVersao(); });
  ASSERT_TRUE(Eventually([&] { return !server.Requests().empty(); }));
  api.Cancel();
  EXPECT_EQ(Finished(work), "");
  EXPECT_EQ(api.LastCode(), -1);
  EXPECT_NE(api.LastMessage().find(api::kCanceledTransfer), std::string::npos) << api.LastMessage();
}

// A server that accepts connections and never says a word.
class SilentServer {
 public:
  // Binding port 0 on loopback lets the system pick a free port, which getsockname reads back.
  // listen lets clients connect, but nothing is ever accepted or sent, and any failing call
  // throws.
  SilentServer() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("no listening socket");
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { close(fd_); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  unsigned Port() const { return port_; }

 private:
  int fd_;
  unsigned port_ = 0;
};

TEST(ConnectTimeout, AServerThatNeverGreetsFailsTheConnectionInsteadOfHangingIt) {
  SilentServer silent;
  db::ConnectionSettings settings;
  settings.host = "127.0.0.1";
  settings.port = silent.Port();
  settings.user = "root";
  // Connect waits for a greeting that never comes; with a one-second connect timeout it must fail
  // and leave an error text instead of hanging.
  settings.connectTimeoutSeconds = 1;
  db::Connection connection;
  auto work = std::async(std::launch::async, [&] { return connection.Connect(settings); });
  EXPECT_FALSE(Finished(work));
  EXPECT_FALSE(connection.LastError().empty());
}

}  // namespace
