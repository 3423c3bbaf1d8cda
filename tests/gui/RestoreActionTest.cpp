/*
 * Tests the window's restore action against two scratch databases on the database fixture. SetUp
 * writes an ini whose "Loja" profile points at both databases and waits for start-up. It then
 * takes a backup at a fixed clock time and changes the first database, so that a restore can be
 * seen. Each test drives the action through Start or its button, answers the confirmation box
 * through BoxAnswerer and waits on Finished. It then checks the log's last line, the table
 * contents and which controls are enabled again. The last test checks the folder the file dialog
 * opens in, with and without an unfinished update in the journal.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <optional>

#include "FakeClock.h"
#include "GuiTestSupport.h"
#include "MainWindow.h"
#include "MariaDbServer.h"
#include "RestoreAction.h"
#include "TestInstallation.h"
#include "dbupdate/Backup.h"
#include "dbupdate/UpdateJournal.h"
#include "session/Session.h"

namespace {

using guitest::BoxAnswerer;
using guitest::Find;
using guitest::WaitUntil;
using testsupport::MariaDbServer;
using testsupport::ScopedDatabase;

// The main window after its start-up, with a profile "Loja" on the test server and a backup of
// its databases made at 2024-03-05 14:07:00.
class RestoreActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture";
    // Name() becomes the profile's Alias and SecondName() its ControleAlias in the ini below.
    databases.emplace("gui_restore", ScopedDatabase::Databases::kTwo);
    // Both databases start with the single row (1, 'Ação'), the state a successful restore must
    // bring back.
    for (const std::string& database : {databases->Name(), databases->SecondName()}) {
      MariaDbServer::Execute(
          "CREATE TABLE t (id INT PRIMARY KEY, nome VARCHAR(20)); "
          "INSERT INTO t VALUES (1, 'Ação')",
          database);
    }
    const std::string host = MariaDbServer::Host();
    const std::string port = std::to_string(MariaDbServer::Port());
    // The ini uses CRLF line ends. [Sistema] points at the fake API server and uses backupRoot as
    // the backup folder; [Loja] uses the same host and port for the data and the control
    // connection.
    testsupport::WriteFile(installation.Path() + "Quorvel.ini",
                           "[Sistema]\r\nServer=" + installation.Server().ApiBase() +
                               "\r\nPathBackup=" + backupRoot.Path() + "\r\n[Loja]\r\nServidor=" +
                               host + "\r\nPorta=" + port + "\r\nAlias=" + databases->Name() +
                               "\r\nControleServidor=" + host + "\r\nControlePorta=" + port +
                               "\r\nControleAlias=" + databases->SecondName() + "\r\n");
    // The spy exists before FormCreate, so an early StartupEnded is still counted.
    QSignalSpy ended(&form, &gui::MainWindow::StartupEnded);
    form.FormCreate({"atualizador"});
    ASSERT_TRUE(WaitUntil([&] { return ended.count() == 1; }));
    // The profile is chosen by its text, so the test does not depend on where "Loja" sits in the
    // list.
    Find<QComboBox>(form, "cxcbBancoDados")
        ->setCurrentIndex(Find<QComboBox>(form, "cxcbBancoDados")->findText("Loja"));
    // The fixed time names the backup folder "20240305140700" used below, and shows in the
    // question as "05/03/2024 14:07:00".
    testsupport::FakeClock clock;
    clock.SetLocal(2024, 3, 5, 14, 7, 0);
    ASSERT_TRUE(dbupdate::Backup(form.Context(), "Loja", clock));
    // After the backup, row 1 is renamed and row 2 is added. A restore therefore shows as the one
    // original row, and a cancelled one leaves COUNT(*) at 2.
    MariaDbServer::Execute("UPDATE t SET nome = 'mudou'; INSERT INTO t VALUES (2, 'novo')",
                           databases->Name());
    action = form.findChild<gui::RestoreAction*>();
    ASSERT_NE(action, nullptr);
  }

  QString LastLine() const {
    return Find<QPlainTextEdit>(form, "messages")->toPlainText().split('\n').last();
  }

  testsupport::TestInstallation installation;
  testsupport::TempDir backupRoot;
  std::optional<ScopedDatabase> databases;
  session::Session session;
  // Members are built in declaration order, so installation and session exist before the window
  // that takes them.
  gui::MainWindow form{session, installation.Path()};
  gui::RestoreAction* action = nullptr;
};

TEST_F(RestoreActionTest, RestoresTheChosenFolderAfterTheQuestion) {
  EXPECT_EQ(action->Button()->toolTip(), "Restaurar backup...");
  EXPECT_TRUE(action->Button()->isEnabled());
  // The current state is saved so that the run is expected to put this box back as it found it,
  // not to force it either way.
  const bool programBox = Find<QCheckBox>(form, "cxcbAtualizaPrograma")->isEnabled();
  BoxAnswerer boxes(form.Boxes(), {QMessageBox::Yes});
  QSignalSpy finished(action, &gui::RestoreAction::Finished);
  // The folder is the one the fixed clock produced in SetUp.
  ASSERT_TRUE(action->Start(backupRoot.Path() + "20240305140700"));
  // Nothing may start another run meanwhile.
  EXPECT_FALSE(Find<QPushButton>(form, "cxbAtualizar")->isEnabled());
  EXPECT_FALSE(action->Button()->isEnabled());
  ASSERT_TRUE(WaitUntil([&] { return finished.count() == 1; }));
  // Finished's first argument is the outcome: true after a completed restore.
  EXPECT_TRUE(finished.at(0).at(0).toBool());
  ASSERT_EQ(boxes.texts.size(), 1);
  // Exactly one box is expected, and its text holds the backup's time and the data database's
  // name.
  EXPECT_TRUE(boxes.texts[0].startsWith("Restaurar o backup de 05/03/2024 14:07:00?"));
  EXPECT_TRUE(boxes.texts[0].contains(QString::fromStdString(databases->Name())));
  EXPECT_EQ(LastLine(), "Restauração concluída com sucesso");
  EXPECT_EQ(MariaDbServer::Query("SELECT id, nome FROM t", databases->Name()),
            (MariaDbServer::Rows{{"1", "Ação"}}));
  EXPECT_TRUE(Find<QPushButton>(form, "cxbAtualizar")->isEnabled());
  EXPECT_EQ(Find<QCheckBox>(form, "cxcbAtualizaPrograma")->isEnabled(), programBox);
  EXPECT_TRUE(action->Button()->isEnabled());
}

TEST_F(RestoreActionTest, AnsweredNoNothingChanges) {
  BoxAnswerer boxes(form.Boxes(), {QMessageBox::No});
  QSignalSpy finished(action, &gui::RestoreAction::Finished);
  ASSERT_TRUE(action->Start(backupRoot.Path() + "20240305140700"));
  ASSERT_TRUE(WaitUntil([&] { return finished.count() == 1; }));
  // Answering No ends with Finished(false), and the changed rows stay.
  EXPECT_FALSE(finished.at(0).at(0).toBool());
  EXPECT_EQ(LastLine(), "Restauração cancelada.");
  EXPECT_EQ(MariaDbServer::Query("SELECT COUNT(*) FROM t", databases->Name()),
            (MariaDbServer::Rows{{"2"}}));
}

TEST_F(RestoreActionTest, TheFolderAskedForStartsAtTheBackupMadeBeforeAnUpdateLeftHalfDone) {
  const std::string before = backupRoot.Path() + "20240305140700";
  testsupport::SeedInstallation(databases->Name(), "REG-1", "1.2.5.0");
  // The journal is loaded for "Loja" before the cases. The cases share that state, so the
  // interrupted case has to come second.
  dbupdate::DatabaseConnections connections(form.Context());
  ASSERT_TRUE(dbupdate::LoadJournal(form.Context(), connections, "Loja", true));
  const struct {
    const char* what;
    bool interrupted;
    std::string start;
  } cases[] = {
      {"no update under way", false, backupRoot.Path()},
      {"an update left half-done", true, before + "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.interrupted) {
      // The version row is flagged and a journal step is left open; its last column is the
      // pre-update backup folder, where the dialog is then expected to start.
      MariaDbServer::Execute(
          "UPDATE tbl_versao SET atualizar = 1; INSERT INTO tbl_atualizacao_diario VALUES "
          "('1.2.6.0', 'inicial', 'h', 1, 2, 0, 'CAIXA01', NOW(6), '" +
              before + "/')",
          databases->Name());
    }
    QString shown;
    QTimer poll;
    // click() blocks inside the dialog's own event loop, so a 20 ms timer finds the modal dialog,
    // reads its folder and rejects it to let click() return. If no dialog appears, shown stays
    // empty and the comparison fails.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        shown = dialog->directory().absolutePath();
        dialog->reject();
      }
    });
    poll.start(20);
    action->Button()->click();
    EXPECT_EQ(shown.toStdString() + "/", c.start);
  }
}

}  // namespace
