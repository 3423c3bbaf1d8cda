/*
 * Tests window::MainPresenter against a recording view, fake message boxes and a fake worker, over
 * a test installation. Create queues the start-up on the worker, and later runs, restores and
 * checks go through the same worker, so the test decides when work ends by calling Finish and can
 * act in between. While work is queued the presenter reports Busy and ignores buttons, and closing
 * then requests a stop, asking first during a run. The view's events, controls and lines and the
 * boxes shown record the outcome.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MainPresenter.h"
#include "MariaDbServer.h"
#include "RestorePresenter.h"
#include "TestInstallation.h"
#include "WindowFakes.h"
#include "config/Config.h"
#include "db/ConnectionDM.h"
#include "files/SelfUpdate.h"
#include "session/Session.h"

namespace {

using Event = window::MainView::Event;
using windowtest::FakeBoxes;
using windowtest::FakeThread;
using windowtest::FakeWorker;
using windowtest::RecordingMainView;

constexpr char kSelecioneConexao[] = "Selecione uma conexão";

// An updater replacement whose Replace does nothing.
class NoReplacement final : public files::UpdaterReplacement {
 public:
  void Replace(session::RunContext&) override {}
};

// The main window's presenter over an installation with the profiles Loja, Matriz (central)
// and Filial; its work runs when the test finishes it.
class MainPresenterTest : public ::testing::Test {
 protected:
  // Runs the start-up to its end, after which the session has a configuration and the profiles are
  // listed.
  void Start() {
    presenter.Create({"atualizador"});
    worker.Finish();
  }
  bool StopRequested() { return presenter.Context().Stop().Requested(); }

  testsupport::TestInstallation installation;
  session::Session session;
  FakeThread thread;
  FakeWorker worker{thread};
  FakeBoxes boxes;
  RecordingMainView view;
  // Declared last, so the view, fakes and session it is given are built before it.
  window::MainPresenter presenter{view,
                                  {thread, worker, boxes},
                                  session,
                                  installation.Path(),
                                  std::make_unique<NoReplacement>()};
};

TEST_F(MainPresenterTest, TheStartUpRunsUnderTheWaitWindowAndNothingElseStartsMeanwhile) {
  presenter.Create({"atualizador"});
  EXPECT_EQ(view.waitText, window::kWaitText);
  EXPECT_TRUE(presenter.Busy());
  // These presses come while the start-up runs, and none may start a second task, so the worker
  // has still been started only once.
  presenter.AtualizarClicked();
  presenter.Create({"atualizador"});
  presenter.NovaConexaoClicked();
  int dialogs = 0;
  // Counts any dialog the view opens from here on, including when the start-up ends; none is
  // expected.
  view.inDialog = [&] { ++dialogs; };
  EXPECT_EQ(worker.started, 1);
  worker.Finish();
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(view.waitText, "");
  EXPECT_TRUE(view.shown);
  EXPECT_EQ(view.events, std::vector<Event>{Event::StartupEnded});
  EXPECT_EQ(view.profiles, (std::vector<std::string>{"Loja", "Matriz", "Filial"}));
  EXPECT_EQ(view.lines.back(), "Versão disponível para download: 1.2.7.0");
}

TEST_F(MainPresenterTest, ClosingDuringTheStartUpEndsTheProgramWithoutItsWindow) {
  for (const bool byTheWaitWindow : {true, false}) {
    RecordingMainView other;
    FakeWorker otherWorker{thread};
    window::MainPresenter starting{other,
                                   {thread, otherWorker, boxes},
                                   session,
                                   installation.Path(),
                                   std::make_unique<NoReplacement>()};
    starting.Create({"atualizador"});
    if (byTheWaitWindow) {
      starting.WaitClosed();
    } else {
      // Closing the main window returns false and keeps it open, but requests the stop just as
      // closing the wait window does.
      EXPECT_FALSE(starting.CloseRequested());
    }
    EXPECT_TRUE(starting.Context().Stop().Requested());
    otherWorker.Finish();
    // The start-up ends without showing the window, and the end of the program is requested right
    // after.
    EXPECT_FALSE(other.shown);
    EXPECT_EQ(other.events, (std::vector<Event>{Event::StartupEnded, Event::EndRequested}));
  }
}

TEST_F(MainPresenterTest, ClosingAtRestEndsTheProgramOnce) {
  Start();
  EXPECT_TRUE(presenter.CloseRequested());
  // The second close still returns true but adds no second EndRequested event, and no question is
  // asked at rest.
  EXPECT_TRUE(presenter.CloseRequested());
  EXPECT_EQ(view.events, (std::vector<Event>{Event::StartupEnded, Event::EndRequested}));
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(MainPresenterTest, TheStopQuestionDuringARunStopsItOnlyOnYes) {
  for (const bool yes : {false, true}) {
    RecordingMainView other;
    FakeWorker otherWorker{thread};
    window::MainPresenter running{other,
                                  {thread, otherWorker, boxes},
                                  session,
                                  installation.Path(),
                                  std::make_unique<NoReplacement>()};
    running.Create({"atualizador"});
    otherWorker.Finish();
    running.AtualizarClicked();
    ASSERT_TRUE(running.Busy());
    // Drops earlier boxes so that only the stop question is counted.
    boxes.shown.clear();
    boxes.answers = {yes};
    EXPECT_FALSE(running.CloseRequested()) << yes;
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{window::kStopQuestion});
    EXPECT_EQ(boxes.shown[0].buttons, window::Box::Buttons::YesNo);
    EXPECT_EQ(running.Context().Stop().Requested(), yes);
    EXPECT_EQ(other.sair, !yes);
    // Asked once: a second close while the run stops asks nothing.
    EXPECT_FALSE(running.CloseRequested());
    // On yes the stop is already requested and no second question appears. On no the question is
    // asked again, now with no answer queued.
    EXPECT_EQ(boxes.shown.size(), yes ? 1u : 2u);
    boxes.answers.clear();
    otherWorker.Finish();
    EXPECT_EQ(other.events.back(), Event::RunEnded);
    // Once it has stopped, the window closes.
    EXPECT_EQ(other.closes, yes ? 1 : 0);
  }
}

TEST_F(MainPresenterTest, ARefusedRunGivesTheControlsBackAsTheyWere) {
  Start();
  view.lines.clear();
  const std::vector<bool> before = {true, false, true, true, true, true, true, true, true};
  // Nine run controls with the second one off: the run disables all nine and must give back this
  // exact mix.
  view.controls = before;
  presenter.AtualizarClicked();
  EXPECT_EQ(view.controls, std::vector<bool>(9, false));
  // Queues one answer for the box the refused run shows.
  boxes.answers = {true};
  worker.Finish();
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kSelecioneConexao});
  EXPECT_EQ(view.controls, before);
  // What the run wrote to the log before it was refused.
  EXPECT_EQ(view.lines,
            (std::vector<std::string>{".", ".", ".", "Início atualização...", ".", ".", "."}));
}

TEST_F(MainPresenterTest, TheCentralServerRuleGreysTheDatabaseBoxUntilARunEnablesIt) {
  Start();
  const struct {
    const char* text;
    bool enabled;
  } cases[] = {// A text that names no profile leaves the rule as it was.
               {"Matriz", false},
               {"", false},
               {"Loja", true},
               {"Filial", true},
               {"Matriz", false}};
  for (const auto& c : cases) {
    presenter.ProfileTextChanged(c.text);
    EXPECT_EQ(view.databaseBox, c.enabled) << c.text;
    EXPECT_EQ(view.tip, c.enabled ? "" : window::kCentralServerRule) << c.text;
  }
  // With Matriz chosen, enabling the run controls overrides the rule: the database box is enabled
  // and the tip cleared.
  presenter.ProfileTextChanged("Matriz");
  presenter.SetRunControlsEnabled(false);
  EXPECT_EQ(view.controls, std::vector<bool>(9, false));
  presenter.SetRunControlsEnabled(true);
  EXPECT_EQ(view.controls, std::vector<bool>(9, true));
  EXPECT_TRUE(view.databaseBox);
  EXPECT_EQ(view.tip, "");
}

TEST_F(MainPresenterTest, LeavingTheListRemembersAProfileAndClearsOtherText) {
  Start();
  view.profileText = "Desconhecida";
  presenter.ProfileTextChanged(view.profileText);
  presenter.ProfileListLeft();
  EXPECT_EQ(view.profileText, "");
  // Lower case still matches Matriz, so the text is kept as typed and remembered in that spelling,
  // while text naming no profile is cleared on leaving the list.
  view.profileText = "matriz";
  presenter.ProfileTextChanged(view.profileText);
  presenter.ProfileListLeft();
  EXPECT_EQ(view.profileText, "matriz");
  EXPECT_EQ(session.Config()->Usuario().ConexaoSelecionada(), "matriz");
}

TEST_F(MainPresenterTest, ARestoreHoldsTheControlsAndClosingStopsItWithoutAQuestion) {
  Start();
  view.profileText = "Loja";
  bool restored = true;
  int finished = 0;
  window::RestorePresenter restore(presenter, [&](bool done) {
    ++finished;
    restored = done;
  });
  // The restore takes the worker as a second task after the start-up.
  ASSERT_TRUE(restore.Start(installation.Path() + "sem-backup"));
  EXPECT_EQ(view.controls, std::vector<bool>(9, false));
  // Neither a run nor a second restore starts meanwhile.
  presenter.AtualizarClicked();
  EXPECT_FALSE(restore.Start(installation.Path() + "sem-backup"));
  // Closing during a restore requests the stop directly, with no question box, and keeps the
  // window open until the restore ends.
  EXPECT_FALSE(presenter.CloseRequested());
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(StopRequested());
  worker.Finish();
  // Only the start-up and the restore: the run click and the second restore started nothing.
  EXPECT_EQ(worker.started, 2);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(restored);
  EXPECT_EQ(view.controls, std::vector<bool>(9, true));
  // The close requested during the restore happens once the restore has ended.
  EXPECT_EQ(view.closes, 1);
}

TEST_F(MainPresenterTest, ARestoreNeedsAProfileOfTheList) {
  const struct {
    bool started;
    const char* text;
    const char* box;
  } cases[] = {{false, "Loja", window::kStartupIncomplete},
               {true, "", window::kEscolhaConexaoBackup},
               {true, "Outra", window::kEscolhaConexaoBackup}};
  for (const auto& c : cases) {
    // The first case runs before any start-up, while the session has no configuration; later cases
    // run the start-up once.
    if (c.started && !session.Config()) Start();
    view.profileText = c.text;
    boxes.shown.clear();
    window::RestorePresenter restore(presenter, [](bool) {});
    // Each refusal shows exactly one box and leaves the presenter idle.
    EXPECT_FALSE(restore.Start(installation.Path())) << c.text;
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.box}) << c.text;
    EXPECT_FALSE(presenter.Busy());
  }
}

// The data module's periodic check with the data module connected to the MariaDB fixture, its
// connections lost.
class ConnectionCheckTest : public MainPresenterTest {
 protected:
  void SetUp() override {
    using testsupport::MariaDbServer;
    // Skipping leaves databases empty, so TearDown closes nothing.
    if (!MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture (scripts/mariadb start)";
    databases.emplace("presenter", testsupport::ScopedDatabase::Databases::kTwo);
    testsupport::SeedInstallation(databases->Name(), "REG-1", "1.2.7.0");
    installation.WriteDatabaseProfile("Loja", databases->Name(), databases->SecondName());
    Start();
    session.OpenConnectionDM(presenter.Context().Ui(), std::string("Loja"));
    ASSERT_TRUE(session.ConnectionDM()->Watchdog().TimerEnabled());
    // Finds the data module's connections to the two databases in the server's process list and
    // kills both, so the next check meets lost connections.
    const MariaDbServer::Rows ids =
        MariaDbServer::Query("SELECT id FROM information_schema.processlist WHERE db IN ('" +
                             databases->Name() + "','" + databases->SecondName() + "')");
    ASSERT_EQ(ids.size(), 2u);
    for (const auto& id : ids)
      MariaDbServer::Execute("KILL " + id[0]);
  }
  void TearDown() override {
    if (databases) session.CloseConnectionDM();
  }
  bool CheckRan() const {
    // rfind at position 0 tests whether the box text starts with the connection error.
    for (const std::string& text : boxes.Texts()) {
      if (text.rfind("Erro na conexao com o banco de dados.", 0) == 0) return true;
    }
    return false;
  }

  std::optional<testsupport::ScopedDatabase> databases;
};

TEST_F(ConnectionCheckTest, TheCheckWaitsWhileAnyWorkHoldsTheDataModule) {
  const struct {
    const char* name;
    std::function<void(window::MainPresenter&)> start;
  } tasks[] = {
      {"run", [](window::MainPresenter& main) { main.AtualizarClicked(); }},
      {"restore", [](window::MainPresenter& main) { main.StartTask([] {}, [] {}); }},
  };
  // While a run or a bare StartTask holds the worker, a tick neither checks nor stops the timer.
  // Once both have ended, the next tick finds the lost connections, shows the error and disables
  // the timer.
  for (const auto& task : tasks) {
    task.start(presenter);
    ASSERT_TRUE(presenter.Busy()) << task.name;
    presenter.ConnectionTimerTick();
    EXPECT_FALSE(CheckRan()) << task.name;
    EXPECT_TRUE(session.ConnectionDM()->Watchdog().TimerEnabled()) << task.name;
    worker.Finish();
  }
  presenter.ConnectionTimerTick();
  EXPECT_TRUE(CheckRan());
  EXPECT_FALSE(session.ConnectionDM()->Watchdog().TimerEnabled());
}

}  // namespace
