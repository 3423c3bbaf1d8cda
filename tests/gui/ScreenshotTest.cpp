#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <future>

#include "GuiTestSupport.h"
#include "MainWindow.h"
#include "ProfileDialog.h"
#include "TestInstallation.h"
#include "WaitWindow.h"
#include "Xvfb.h"
#include "config/Config.h"
#include "session/Session.h"

namespace {

using guitest::Find;
using guitest::WaitUntil;
using testsupport::FakeReply;

constexpr char kSceneDir[] = "ATUALIZADOR_SCENE_DIR";

// A request of the fake server that waits until the test lets it through.
class Gate {
 public:
  FakeReply Hold(FakeReply reply) {
    reply.before = [gate = gate_.get_future().share()] { gate.wait(); };
    return reply;
  }
  void Release() {
    if (!released_) gate_.set_value();
    released_ = true;
  }
  ~Gate() { Release(); }

 private:
  std::promise<void> gate_;
  bool released_ = false;
};

void Save(const QPixmap& picture, const QString& name) {
  const QString path = qEnvironmentVariable(kSceneDir) + "/" + name + ".png";
  EXPECT_TRUE(picture.save(path)) << path.toStdString();
}

QPixmap Screen() {
  return QGuiApplication::primaryScreen()->grabWindow(0);
}

// The scenes for review by eye, on a real X display: the wait window, the window at rest,
// during a run and at its end. Runs only inside ScreenshotTest, which sets the display, the
// scale and the folder.
TEST(ScreenshotScenes, WaitWindowRestRunAndEnd) {
  if (qEnvironmentVariableIsEmpty(kSceneDir)) GTEST_SKIP() << "run by ScreenshotTest";
  testsupport::TestInstallation installation;
  Gate startup;
  installation.Reply("update/maxversao", startup.Hold(FakeReply::Json(R"({"versao":"1.2.7.0"})")));
  Gate run;
  installation.Reply("update/ativo", run.Hold(FakeReply::Json(R"({"ativo":false})")));
  session::Session session;
  gui::MainWindow form(session, installation.Path());
  QSignalSpy started(&form, &gui::MainWindow::StartupEnded);

  form.FormCreate({"atualizador", "-log"});
  ASSERT_TRUE(WaitUntil([&] { return form.WaitForm() && form.WaitForm()->isVisible(); }));
  QTest::qWait(300);
  Save(Screen(), "1-wait-window");
  startup.Release();
  ASSERT_TRUE(WaitUntil([&] { return started.count() == 1; }));

  Find<QComboBox>(form, "cxcbBancoDados")
      ->setCurrentIndex(1);  // the central profile: the database box greyed
  QTest::qWait(300);
  guitest::ExpectNothingClipped(form);
  Save(form.grab(), "2-at-rest");

  Find<QComboBox>(form, "cxcbBancoDados")->setCurrentIndex(0);
  form.Context().Ui().ShowPercent(60);
  form.cxbAtualizarClick();
  ASSERT_TRUE(WaitUntil(
      [&] { return Find<QPlainTextEdit>(form, "messages")->toPlainText().contains("Início"); }));
  QTest::qWait(300);
  Save(form.grab(), "3-during-a-run");
  run.Release();
  ASSERT_TRUE(WaitUntil([&] { return !form.Busy(); }));
  QTest::qWait(300);
  guitest::ExpectNothingClipped(form);
  Save(form.grab(), "4-at-the-end");
}

// The profile dialog over the window, and the box of a failed connection test over the dialog.
TEST(ScreenshotScenes, ProfileDialogAndATestBox) {
  if (qEnvironmentVariableIsEmpty(kSceneDir)) GTEST_SKIP() << "run by ScreenshotTest";
  testsupport::TestInstallation installation;
  // Nothing listens on port 1: the test fails at once.
  installation.WriteIni(std::string(testsupport::TestInstallation::kProfiles) +
                        "[Teste]\r\nServidor=127.0.0.1\r\nPorta=1\r\nAlias=shop\r\n"
                        "ControleAlias=controle\r\n");
  session::Session session;
  gui::MainWindow form(session, installation.Path());
  QSignalSpy started(&form, &gui::MainWindow::StartupEnded);
  form.FormCreate({"atualizador"});
  ASSERT_TRUE(WaitUntil([&] { return started.count() == 1; }));
  session.Config()->Usuario().SetConexaoSelecionada("Loja");

  bool shown = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<gui::ProfileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    QTest::qWait(300);
    guitest::ExpectNothingClipped(*dialog, {306, 481}, {{"cxbTestar", {113, 33}}});
    Save(dialog->grab(), "5-profile-dialog");
    Find<QComboBox>(*dialog, "cxcbConnections")->setCurrentText("Teste");
    QSignalSpy ended(dialog, &gui::ProfileDialog::TestFinished);
    // The box is pictured, then answered.
    form.Boxes().SetAnswerHook([](QMessageBox& box) {
      box.show();
      QTest::qWait(300);
      Save(Screen(), "6-profile-test-box");
      return QMessageBox::Ok;
    });
    Find<QPushButton>(*dialog, "cxbTestar")->click();
    ASSERT_TRUE(WaitUntil([&] { return ended.count() == 1; }));
    form.Boxes().SetAnswerHook(nullptr);
    shown = true;
    Find<QPushButton>(*dialog, "cxbOK")->click();
  });
  form.cxbNovaConexaoClick();
  EXPECT_TRUE(shown);
}

// Runs the scenes under Xvfb at the usual resolution, at 144 dpi and at scale factors 1.5 and
// 2, each in a program of its own (the scale is read when the program starts), saving the
// pictures into the build folder's "screenshots".
TEST(ScreenshotTest, ScenesAtEveryScale) {
  if (!qEnvironmentVariableIsEmpty(kSceneDir)) GTEST_SKIP() << "inside a scene run";
  if (!testsupport::Xvfb::Installed()) GTEST_SKIP() << "no Xvfb";
  testsupport::Xvfb display("2400x1400x24");
  const struct {
    const char* name;
    const char* variable;
    const char* value;
  } scales[] = {
      {"96dpi", nullptr, nullptr},
      {"144dpi", "QT_FONT_DPI", "144"},
      {"scale-1.5", "QT_SCALE_FACTOR", "1.5"},
      {"scale-2", "QT_SCALE_FACTOR", "2"},
  };
  for (const auto& scale : scales) {
    const QString folder = QString(ATUALIZADOR_SCREENSHOT_DIR) + "/" + scale.name;
    ASSERT_TRUE(QDir().mkpath(folder));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(display.DisplayName()));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert(kSceneDir, folder);
    if (scale.variable) environment.insert(scale.variable, scale.value);
    QProcess scenes;
    scenes.setProcessEnvironment(environment);
    scenes.setProcessChannelMode(QProcess::MergedChannels);
    scenes.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ScreenshotScenes.*"});
    ASSERT_TRUE(scenes.waitForFinished(120'000)) << scale.name;
    EXPECT_EQ(scenes.exitCode(), 0) << scale.name << "\n" << scenes.readAll().toStdString();
    for (const char* picture : {"1-wait-window", "2-at-rest", "3-during-a-run", "4-at-the-end",
                                "5-profile-dialog", "6-profile-test-box"})
      EXPECT_TRUE(QFile::exists(folder + "/" + picture + ".png")) << scale.name << " " << picture;
  }
}

}  // namespace
