#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>

#include "GuiTestSupport.h"
#include "MainWindow.h"
#include "MariaDbServer.h"
#include "ScopedEnv.h"
#include "TestInstallation.h"
#include "VersionChain.h"
#include "session/Session.h"

namespace {

using guitest::BoxAnswerer;
using guitest::Find;
using guitest::WaitUntil;
using testsupport::FakeReply;
using testsupport::MariaDbServer;
using testsupport::ScopedDatabase;
using testsupport::VersionChain;

constexpr char kSuccess[] = "Atualização concluída com sucesso.";
constexpr char kFailure[] = "Erro na atualização. Verifique as mensagens anteriores.";
constexpr char kStopQuestion[] = "Uma atualização está em andamento. Deseja interrompê-la?";

// A database update of the window, from 1.2.6.0 to 1.2.7.0, on databases of the MariaDB
// fixture, with the definitions of menudef in one page; no backup, no station check, no
// program update.
class RunThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture (scripts/mariadb start)";
    databases.emplace("janela", ScopedDatabase::Databases::kTwo);
    testsupport::SeedInstallation(Dados(), "REG-7", "1.2.6.0");
    // The control database gets the empty menudef table; the first test reads the downloaded row
    // back from it.
    MariaDbServer::Execute("CREATE TABLE menudef (nome VARCHAR(40))", Controle());
    installation.WriteDatabaseProfile("Loja", Dados(), Controle());
    installation.Reply("update/ativo", FakeReply::Json(R"({"ativo":true})"));
    installation.Reply("update/atualizado", FakeReply::Json("{}"));
    chain.NoDefinitions();
    chain.Step("1.2.6.0", "1.2.7.0");
    chain.Definitions("REG-7", "1.2.7.0", "menudef", {{"INSERT INTO menudef VALUES ('a')^"}});
    // The page request tells the test that the pause before it is over.
    FakeReply page = FakeReply::Json(R"({"data":[{"comando":"INSERT INTO menudef VALUES ('a')^"}],)"
                                     R"("morepages":true})");
    // before runs as the server handles the request. The flag is atomic because it is set there
    // and read from the test.
    page.before = [this] { pageAsked = true; };
    installation.Reply(
        "update/scriptcontrole?registro=REG-7&versao=1.2.7.0&tabela=menudef&current_page=1", page);

    // The window is built only here, after the skip check and after every fake reply is
    // registered.
    form.emplace(session, installation.Path());
    // The spy is attached before FormCreate, so a fast StartupEnded is still counted.
    QSignalSpy started(&*form, &gui::MainWindow::StartupEnded);
    form->FormCreate({"atualizador", "-ib", "-iu"});
    ASSERT_TRUE(WaitUntil([&] { return started.count() == 1; }));
    Find<QComboBox>(*form, "cxcbBancoDados")->setCurrentIndex(0);
    Find<QCheckBox>(*form, "cxcbAtualizaBancoDados")->setChecked(true);
    Find<QCheckBox>(*form, "cxcbAtualizaPrograma")->setChecked(false);
    // The log is cleared so that Lines(), counts and last-line checks see only the run's messages.
    Find<QPlainTextEdit>(*form, "messages")->clear();
  }

  const std::string& Dados() const { return databases->Name(); }
  const std::string& Controle() const { return databases->SecondName(); }
  QStringList Lines() const {
    return Find<QPlainTextEdit>(*form, "messages")->toPlainText().split('\n');
  }
  bool Shows(const QString& line) const { return Lines().contains(line); }
  // The first initial script of the version is this statement instead.
  void InitialStatement(const std::string& statement) {
    // A "^" is appended to the statement, the same ending the page reply's commands carry.
    installation.Reply(
        "update/scriptinicial?versao=1.2.7.0",
        FakeReply::Json(R"({"data":[{"comando":")" + statement + R"(^"}],"morepages":false})"));
  }
  bool StatementRuns(const std::string& statement) {
    // The statement embeds the data database's name in a comment, so only this test's statement
    // matches. The process-list query itself has different text and never matches.
    return !MariaDbServer::Query("SELECT id FROM information_schema.processlist WHERE info = '" +
                                 statement + "'")
                .empty();
  }
  // Counts the window's timer firing while still() holds; the count once it does no longer,
  // or once the timer has fired often enough to tell.
  int TicksWhile(const std::function<bool()>& still) {
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks, &still] {
      if (still()) ++ticks;
    });
    // WaitUntil stops at 5 ticks (about 100 ms at 20 ms), so a long pause isn't waited out. One
    // tick while still() holds shows the window thread ran a timer during the run.
    timer.start(20);
    EXPECT_TRUE(WaitUntil([&] { return ticks >= 5 || !still(); }));
    return ticks;
  }
  void WaitForTheEnd() {
    // Busy() turning false marks the end of the run.
    ASSERT_TRUE(WaitUntil([this] { return !form->Busy(); }));
  }
  // "&Sair" during the run, answered Sim: the run stops and the window closes.
  void StopFromTheWindow() {
    // The spy is attached before the click, so EndRequested is not missed.
    QSignalSpy end(&*form, &gui::MainWindow::EndRequested);
    BoxAnswerer boxes(form->Boxes(), {QMessageBox::Yes});
    QTest::mouseClick(Find<QPushButton>(*form, "cxbSair"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return end.count() == 1; }));
    EXPECT_EQ(boxes.texts, QStringList{kStopQuestion});
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Lines().last(), kFailure);
    EXPECT_FALSE(Shows(kSuccess));
  }

  testsupport::TestInstallation installation;
  VersionChain chain{installation};
  std::optional<ScopedDatabase> databases;
  std::atomic<bool> pageAsked{false};
  session::Session session;
  std::optional<gui::MainWindow> form;
};

TEST_F(RunThreadTest, TheWindowLivesDuringAPagePauseAndTheRunEndsWell) {
  // ScopedEnv sets an 800 ms pause before the page request for this test only.
  testsupport::ScopedEnv pause("ATUALIZADOR_PAGE_PAUSE_MS", "800");
  form->cxbAtualizarClick();
  ASSERT_TRUE(WaitUntil([this] { return Shows("Baixando menus..."); }));
  EXPECT_GE(TicksWhile([this] { return !pageAsked; }), 1);
  // The 5-tick bound ends well inside the 800 ms pause, so the page must still be unrequested.
  EXPECT_FALSE(pageAsked);
  WaitForTheEnd();
  EXPECT_EQ(Lines().last(), kSuccess);
  EXPECT_EQ(MariaDbServer::Query("SELECT nome FROM menudef", Controle()),
            (MariaDbServer::Rows{{"a"}}));
}

TEST_F(RunThreadTest, TheWindowLivesDuringARunningStatement) {
  // The 3 s sleep is the first initial script, which gives TicksWhile time to see ticks while it
  // runs.
  const std::string statement = "DO SLEEP(3) /* " + Dados() + " */";
  InitialStatement(statement);
  form->cxbAtualizarClick();
  ASSERT_TRUE(WaitUntil([&] { return StatementRuns(statement); }));
  EXPECT_GE(TicksWhile([&] { return StatementRuns(statement); }), 1);
  WaitForTheEnd();
  EXPECT_EQ(Lines().last(), kSuccess);
}

TEST_F(RunThreadTest, AnsweringNaoToTheStopQuestionLetsTheRunGoOn) {
  testsupport::ScopedEnv pause("ATUALIZADOR_PAGE_PAUSE_MS", "800");
  form->cxbAtualizarClick();
  ASSERT_TRUE(WaitUntil([this] { return Shows("Baixando menus..."); }));
  // close() must ask the stop question; answering No leaves the stop unrequested and the window
  // open.
  BoxAnswerer boxes(form->Boxes(), {QMessageBox::No});
  form->close();
  EXPECT_EQ(boxes.texts, QStringList{kStopQuestion});
  ASSERT_EQ(boxes.buttons.size(), 1);
  EXPECT_TRUE(boxes.buttons[0].contains("Sim")) << boxes.buttons[0].toStdString();
  EXPECT_TRUE(boxes.buttons[0].contains("Não")) << boxes.buttons[0].toStdString();
  EXPECT_FALSE(form->Context().Stop().Requested());
  WaitForTheEnd();
  EXPECT_EQ(Lines().last(), kSuccess);
  EXPECT_TRUE(form->isVisible());
  // A second click while it ran started nothing: the version passed once.
  EXPECT_EQ(
      MariaDbServer::Query("SELECT COUNT(*) FROM " + VersionChain::TableOf("1.2.7.0"), Dados()),
      (MariaDbServer::Rows{{"2"}}));
}

TEST_F(RunThreadTest, ASecondClickDuringTheRunStartsNothing) {
  // There are two clicks back to back and one while the run is under way. Only one "Início
  // atualização..." may appear.
  testsupport::ScopedEnv pause("ATUALIZADOR_PAGE_PAUSE_MS", "500");
  form->cxbAtualizarClick();
  form->cxbAtualizarClick();
  ASSERT_TRUE(WaitUntil([this] { return Shows("Baixando menus..."); }));
  form->cxbAtualizarClick();
  WaitForTheEnd();
  EXPECT_EQ(Lines().count("Início atualização..."), 1);
  EXPECT_EQ(Lines().last(), kSuccess);
}

// Needs the run's safe points: the page pause ends at a stop request.
TEST_F(RunThreadTest, StopDuringAPagePause) {
  // A 60 s pause makes the test finish in time only if the stop request cuts the pause short. The
  // page is then never requested.
  testsupport::ScopedEnv pause("ATUALIZADOR_PAGE_PAUSE_MS", "60000");
  form->cxbAtualizarClick();
  ASSERT_TRUE(WaitUntil([this] { return Shows("Baixando menus..."); }));
  StopFromTheWindow();
  EXPECT_FALSE(pageAsked);
}

// Needs the run's safe points: a stop request kills the statement on the server.
TEST_F(RunThreadTest, StopDuringARunningStatement) {
  // After the stop, the 60 s statement must be gone from the server's process list, not merely
  // abandoned by the client.
  const std::string statement = "DO SLEEP(60) /* " + Dados() + " */";
  InitialStatement(statement);
  form->cxbAtualizarClick();
  ASSERT_TRUE(WaitUntil([&] { return StatementRuns(statement); }));
  StopFromTheWindow();
  EXPECT_FALSE(StatementRuns(statement));
}

}  // namespace
