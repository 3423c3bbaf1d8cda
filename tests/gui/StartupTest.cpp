/*
 * Tests the window's start-up. FormCreate shows a wait window while the start-up talks to the fake
 * server, then either shows the window or ends the program. The fixture holds every newest-version
 * request behind a promise, so tests can inspect the state halfway through; Release lets it
 * through. EndingReplacement takes the self-update's place and only records the call and asks the
 * program to end. The StartupEnded and EndRequested spies exist from construction, so no emission
 * is missed.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <future>

#include "GuiTestSupport.h"
#include "MainWindow.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "TestInstallation.h"
#include "WaitWindow.h"
#include "files/SelfUpdate.h"
#include "session/Session.h"

namespace {

using guitest::BoxAnswerer;
using guitest::Find;
using guitest::WaitUntil;
using testsupport::FakeReply;

// A self-update that only asks the program to end, as the swap script's launch does.
class EndingReplacement final : public files::UpdaterReplacement {
 public:
  // Counts calls and asks the UI to terminate. A test checks the count and that EndRequested
  // fired.
  void Replace(session::RunContext& context) override {
    ++replaced;
    context.Ui().Terminate();
  }
  int replaced = 0;
};

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() {
    // The newest-version request waits until the test lets it through.
    FakeReply held = FakeReply::Json(R"({"versao":"1.2.7.0"})");
    // The shared_future copy makes the lambda copyable, and each call blocks until set_value.
    held.before = [gate = gate_.get_future().share()] { gate.wait(); };
    installation.Reply("update/maxversao", held);
  }
  // Releasing in the destructor lets a held request go even when a test fails before its own
  // Release.
  ~StartupTest() override { Release(); }

  void Release() {
    // released_ guards set_value, which throws std::future_error on a second call.
    if (!released_) gate_.set_value();
    released_ = true;
  }
  size_t Requests(const std::string& endpoint) {
    size_t count = 0;
    for (const auto& request : installation.Server().Requests())
      count += request.target.rfind("/api/V1/" + endpoint, 0) == 0;
    return count;
  }
  void WaitForTheHeldRequest() {
    ASSERT_TRUE(WaitUntil([this] { return Requests("update/maxversao") == 1; }));
  }

  testsupport::TestInstallation installation;
  session::Session session;
  std::unique_ptr<EndingReplacement> ownReplacement = std::make_unique<EndingReplacement>();
  // The raw pointer stays valid while form, which takes ownership below, lives. It is taken before
  // the move empties ownReplacement.
  EndingReplacement* replacement = ownReplacement.get();
  gui::MainWindow form{session, installation.Path(), std::move(ownReplacement)};
  // The spies are declared after form, so they are built after it.
  QSignalSpy started{&form, &gui::MainWindow::StartupEnded};
  QSignalSpy end{&form, &gui::MainWindow::EndRequested};

 private:
  std::promise<void> gate_;
  bool released_ = false;
};

TEST_F(StartupTest, TheWaitWindowStandsAloneWhileTheStartUpTalksToTheServer) {
  form.FormCreate({"atualizador"});
  WaitForTheHeldRequest();
  gui::WaitWindow* wait = form.WaitForm();
  ASSERT_NE(wait, nullptr);
  EXPECT_TRUE(wait->isVisible());
  EXPECT_EQ(wait->Label()->text(),
            "Velmora Atualizador \nAguarde, conectando ao servidor central...");
  EXPECT_FALSE(form.isVisible());

  // The window's thread is free meanwhile.
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
  // A 1 ms timer reaching three ticks while the request is still held shows the window's event
  // loop runs.
  timer.start(1);
  ASSERT_TRUE(WaitUntil([&ticks] { return ticks >= 3; }));
  EXPECT_EQ(Requests("update/maxversao"), 1u);
  EXPECT_EQ(started.count(), 0);

  // Neither a run nor a second start-up can begin inside this one.
  const size_t sent = installation.Server().Requests().size();
  // Both calls come while the start-up is held. No new request reaching the server within 50 ms
  // shows that neither began.
  form.cxbAtualizarClick();
  form.FormCreate({"atualizador"});
  QTest::qWait(50);
  EXPECT_EQ(installation.Server().Requests().size(), sent);

  Release();
  ASSERT_TRUE(WaitUntil([this] { return started.count() == 1; }));
  // Once start-up ends, the wait window is gone and the window is shown with the version the held
  // reply announced.
  EXPECT_EQ(form.WaitForm(), nullptr);
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(Find<QPlainTextEdit>(form, "messages")
                  ->toPlainText()
                  .endsWith("Versão disponível para download: 1.2.7.0"));
  EXPECT_EQ(end.count(), 0);
}

TEST_F(StartupTest, ClosingTheWaitWindowEndsTheProgramWithoutItsWindow) {
  form.FormCreate({"atualizador"});
  WaitForTheHeldRequest();
  // Closing the wait window must request a stop at once. After the release the program ends
  // without showing the window.
  form.WaitForm()->close();
  EXPECT_TRUE(form.Context().Stop().Requested());
  Release();
  ASSERT_TRUE(WaitUntil([this] { return end.count() == 1; }));
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.WaitForm(), nullptr);
}

TEST_F(StartupTest, ASelfUpdateEndsTheProgramWithoutShowingTheWindow) {
  installation.Reply("versaoatualizador", FakeReply::Json(R"({"versao":"9.0.0.0"})"));
  // The downloaded updater must tell the version announced.
  const testsupport::ScopedEnv version("ATUALIZADOR_PROBE_VERSION", "9.0.0.0");
  FakeReply file;
  file.body = testsupport::ReadFile(ATUALIZADOR_RESTART_PROBE);
  file.contentType = "application/octet-stream";
  installation.Reply("download", file);
  // The release comes before FormCreate, so the version request isn't held.
  Release();
  form.FormCreate({"atualizador"});
  ASSERT_TRUE(WaitUntil([this] { return end.count() == 1; }));
  EXPECT_EQ(replacement->replaced, 1);
  // StartupEnded still fires once even though the program then ends.
  EXPECT_EQ(started.count(), 1);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.WaitForm(), nullptr);
}

TEST_F(StartupTest, BoxesOfTheStartUpStandInTheMiddleOfTheScreen) {
  // Removing the ini makes the start-up fetch it. The fetch fails and shows exactly one box.
  std::filesystem::remove(installation.Path() + "Quorvel.ini");
  // The missing file is fetched from the web server, which has none.
  Release();
  QRect where;
  QStringList texts;
  form.Boxes().SetAnswerHook([&](QMessageBox& box) {
    // The box is shown before its geometry is read, so the frame reflects where it was placed.
    box.show();
    where = box.frameGeometry();
    texts << box.text();
    return QMessageBox::Ok;
  });
  form.FormCreate({"atualizador"});
  ASSERT_TRUE(WaitUntil([this] { return started.count() == 1; }));
  form.Boxes().SetAnswerHook(nullptr);
  ASSERT_EQ(texts.size(), 1);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The box's centre must lie within 2 pixels (Manhattan distance) of the available screen area's
  // centre.
  EXPECT_LE((where.center() - screen.center()).manhattanLength(), 2);
}

}  // namespace
