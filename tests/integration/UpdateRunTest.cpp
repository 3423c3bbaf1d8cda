/*
 * Tests the update run that follows a start-up with -db, on a test installation with the start-up
 * lines cleared. Each test picks a profile through the list and arranges server replies, window
 * titles or databases. It then calls RunUpdate and checks the ending, the success flag, the lines
 * between the opening and the error-closing lines, the message boxes and the recorded control
 * states. A recorded false then true means the controls were taken and given back. An empty record
 * means the run stopped before touching them.
 */
#include <gtest/gtest.h>

#include "FakeWindowFinder.h"
#include "MariaDbServer.h"
#include "RecordingUi.h"
#include "RunLines.h"
#include "StartedInstallation.h"
#include "api/JsonReply.h"
#include "api/UpdateServerClient.h"
#include "app/ProfileList.h"
#include "app/Startup.h"
#include "app/UpdateRun.h"
#include "config/Config.h"
#include "files/SelfUpdate.h"
#include "log/Logs.h"
#include "session/RunContext.h"

namespace {

using testsupport::Concat;
using testsupport::FakeReply;
using testsupport::kRunErrorClosing;
using testsupport::kRunOpening;
using Strings = std::vector<std::string>;
using Box = testsupport::RecordingUi::Box;

// A started window on a test installation, ready for "&Atualizar".
class UpdateRunTest : public ::testing::Test, protected testsupport::StartedInstallation {
 protected:
  UpdateRunTest() {
    // -db keeps the central-server rule from disabling the database box at start-up; the start-up
    // lines are cleared so each test compares only the run's own lines.
    EXPECT_TRUE(Start({"-db"}));
    ui.lines.clear();
  }
};

TEST_F(UpdateRunTest, WithoutAProfileOnlyTheOpeningLinesAndTheWarning) {
  // With no profile chosen the run ends after the opening lines with one warning box, before the
  // controls are touched.
  const auto result = RunUpdate();
  EXPECT_EQ(result.ending, app::RunEnding::NoProfile);
  EXPECT_EQ(ui.lines, kRunOpening);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].kind, Box::Kind::Warning);
  EXPECT_EQ(ui.boxes[0].text, "Selecione uma conexão");
  EXPECT_TRUE(ui.controlStates.empty());
}

TEST_F(UpdateRunTest, TheOpenErpProgramStopsTheRunBeforeAnything) {
  profiles.ValueChanged("Loja");
  // A window with this title counts as the program being open. The run then stops before any
  // request, as the unchanged request count shows, and before the controls are touched.
  windows.titles = {"Quorvel."};
  const size_t sent = installation.Server().Requests().size();
  const auto result = RunUpdate();
  EXPECT_EQ(result.ending, app::RunEnding::ErpRunning);
  EXPECT_EQ(ui.lines, kRunOpening);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Encerre o Quorvel antes de continuar com a atualização do sistema.");
  EXPECT_TRUE(ui.controlStates.empty());
  EXPECT_EQ(installation.Server().Requests().size(), sent);
}

TEST_F(UpdateRunTest, AnInactiveServerClosesTheRunWithTheErrorLine) {
  installation.Reply("update/ativo", FakeReply::Json(R"({"ativo":false})"));
  // Matriz with the box disabled by hand: the inactive server ends the run with its line followed
  // by the error-closing lines.
  profiles.ValueChanged("Matriz");
  profiles.SetDatabaseBoxEnabled(false);
  const auto result = RunUpdate();
  EXPECT_EQ(result.ending, app::RunEnding::Closed);
  EXPECT_FALSE(result.success);
  EXPECT_EQ(ui.lines, Concat(Concat(kRunOpening, {"Servidor de atualização não está ativo"}),
                             kRunErrorClosing));
  EXPECT_EQ(ui.controlStates, (std::vector<bool>{false, true}));
  // Enabled again whatever the central-server rule says.
  EXPECT_TRUE(profiles.DatabaseBoxEnabled());
}

TEST_F(UpdateRunTest, AFailedActiveRequestShowsTheClientsMessageFirst) {
  // A 500 on update/ativo: the client's status-line message comes first, then the run's own
  // inactive-server line.
  installation.Reply("update/ativo", FakeReply::Json("{}", 500));
  profiles.ValueChanged("Loja");
  RunUpdate();
  ASSERT_GE(ui.lines.size(), kRunOpening.size() + 2);
  EXPECT_EQ(ui.lines[kRunOpening.size()],
            "Erro de conexão no servidor\r\nHTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(ui.lines[kRunOpening.size() + 1], "Servidor de atualização não está ativo");
}

TEST_F(UpdateRunTest, AnActiveServerThenTheDatabasesAndTheirVersion) {
  if (!testsupport::MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture";
  testsupport::ScopedDatabase databases("corrida", testsupport::ScopedDatabase::Databases::kTwo);
  testsupport::SeedInstallation(databases.Name(), "R", "1.2.5.0");
  installation.WriteDatabaseProfile("Loja", databases.Name(), databases.SecondName());
  installation.Reply("update/ativo", FakeReply::Json(R"({"ativo":true})"));
  profiles.ValueChanged("Loja");
  // Program update is unticked and database update starts unticked, so the run stops after
  // checking the version.
  context.choices.AtualizaPrograma = false;
  const size_t before = installation.Server().Requests().size();
  const auto result = RunUpdate();
  const Strings requested = RequestedPaths();
  // Only the requests made after the start-up are compared: the file list, the active check and
  // the newest version, in that order.
  EXPECT_EQ(Strings(requested.begin() + static_cast<long>(before), requested.end()),
            (Strings{"/api/V1/list?tipo=64", "/api/V1/update/ativo", "/api/V1/update/maxversao"}));
  // No step for a ticked box has run: the outcome stays false.
  EXPECT_FALSE(result.success);
  EXPECT_EQ(ui.lines, Concat(Concat(kRunOpening, {"Verificando versão do banco de dados",
                                                  "Versão do banco de dados: 1.2.5.0"}),
                             kRunErrorClosing));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ui.controlStates, (std::vector<bool>{false, true}));
}

TEST_F(UpdateRunTest, AMissingDatabaseThatIsNotCreatedClosesTheRun) {
  if (!testsupport::MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture";
  // Two unique names that no database has make the run ask, through one confirm box, whether to
  // create them. With no database created, only the opening and error-closing lines appear.
  installation.WriteDatabaseProfile("Loja", testsupport::MariaDbServer::UniqueName("falta"),
                                    testsupport::MariaDbServer::UniqueName("falta"));
  installation.Reply("update/ativo", FakeReply::Json(R"({"ativo":true})"));
  profiles.ValueChanged("Loja");
  const auto result = RunUpdate();
  EXPECT_FALSE(result.success);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].kind, Box::Kind::Confirm);
  EXPECT_EQ(ui.lines, Concat(kRunOpening, kRunErrorClosing));
}

// Whatever ends a run, the operator gets the controls back and the closing lines.
TEST_F(UpdateRunTest, AnUnreadableReplyIsShownAndTheRunCloses) {
  // A body that is not JSON on update/ativo is shown in an error box, and the run still closes
  // with the controls back and the closing lines.
  installation.Reply("update/ativo", FakeReply::Json("<html>"));
  profiles.ValueChanged("Loja");
  const auto result = RunUpdate();
  EXPECT_EQ(result.ending, app::RunEnding::Closed);
  EXPECT_FALSE(result.success);
  EXPECT_EQ(ui.controlStates, (std::vector<bool>{false, true}));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].kind, Box::Kind::Error);
  EXPECT_FALSE(ui.boxes[0].text.empty());
  EXPECT_EQ(ui.lines, Concat(kRunOpening, kRunErrorClosing));
}

TEST_F(UpdateRunTest, AnUnreachableDatabaseServerIsNotOfferedCreation) {
  // Port 1 on loopback refuses the database connection. Although yes is queued for three boxes
  // none is shown, and the connection line comes right after the opening lines.
  installation.WriteIni(
      "[Loja]\r\nServidor=127.0.0.1\r\nPorta=1\r\nAlias=a\r\nControleAlias=b\r\n");
  installation.Reply("update/ativo", FakeReply::Json(R"({"ativo":true})"));
  profiles.ValueChanged("Loja");
  ui.answers = {true, true, true};
  const auto result = RunUpdate();
  EXPECT_FALSE(result.success);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ui.controlStates, (std::vector<bool>{false, true}));
  ASSERT_GE(ui.lines.size(), kRunOpening.size() + 2 + kRunErrorClosing.size())
      << testing::PrintToString(ui.lines);
  EXPECT_EQ(ui.lines[kRunOpening.size()],
            "Não foi possível conectar ao servidor de banco de dados 127.0.0.1, porta 1.");
  EXPECT_EQ(Strings(ui.lines.end() - static_cast<long>(kRunErrorClosing.size()), ui.lines.end()),
            kRunErrorClosing);
}

}  // namespace
