/*
 * Tests of the main window driven through real widgets looked up by object name. The fixture
 * builds a TestInstallation, a Session and the MainWindow over both, and nothing is shown until a
 * test calls Start. Start hands a command line to FormCreate and waits for StartupEnded. Run
 * clicks cxbAtualizar and waits for RunEnded. The tests then check texts, start states, layout,
 * centring, memo lines, the effect of the profile list on the database box, and the enabling of
 * the run controls around a finished or refused run.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "GuiTestSupport.h"
#include "MainWindow.h"
#include "TestInstallation.h"
#include "config/Config.h"
#include "session/Session.h"
#include "session/Version.h"

namespace {

using guitest::BoxAnswerer;
using guitest::ExpectNothingClipped;
using guitest::Find;
using guitest::WaitUntil;
using testsupport::FakeReply;

// The two lines the memo ends with once start-up is over, after the lines that the command line's
// switches add.
const QStringList kServerLines = {"Conectado ao servidor de atualização...",
                                  "Versão disponível para download: 1.2.7.0"};
// The whole memo after a refused run when the memo was cleared just before Run: the refusal comes
// after these opening lines and adds none of its own.
const QStringList kOpening = {".", ".", ".", "Início atualização...", ".", ".", "."};

class MainWindowTest : public ::testing::Test {
 protected:
  // Splitting on '\n' turns an empty memo into one empty string, not an empty list.
  QStringList MemoLines() const {
    return Find<QPlainTextEdit>(form, "messages")->toPlainText().split('\n');
  }
  // The spy must exist before FormCreate so that a StartupEnded sent during that call is still
  // counted. "atualizador" takes the program-name slot, so the arguments follow it as the command
  // line. ASSERT_TRUE in a helper returns only from the helper, so the test body goes on after a
  // timeout with the failure recorded.
  void Start(const std::vector<std::string>& arguments = {}) {
    QSignalSpy ended(&form, &gui::MainWindow::StartupEnded);
    std::vector<std::string> line = {"atualizador"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    form.FormCreate(line);
    ASSERT_TRUE(WaitUntil([&] { return ended.count() == 1; }));
  }
  // Same order as Start: the spy comes first, then the click, and RunEnded marks the end of the
  // whole run.
  void Run() {
    QSignalSpy ended(&form, &gui::MainWindow::RunEnded);
    QTest::mouseClick(Find<QPushButton>(form, "cxbAtualizar"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return ended.count() == 1; }));
  }
  // The eight controls a run disables and enables again; cxbSair is left out because it stays
  // enabled throughout.
  QList<QWidget*> RunControls() const {
    return {Find<QPushButton>(form, "cxbAtualizar"),
            Find<QCheckBox>(form, "cxcbAtualizaBancoDados"),
            Find<QCheckBox>(form, "cxcbAtualizaPrograma"),
            Find<QCheckBox>(form, "cxcbAtualizaPDV"),
            Find<QCheckBox>(form, "cxcbSchemasNFe"),
            Find<QComboBox>(form, "cxcbBancoDados"),
            Find<QPushButton>(form, "cxbNovaConexao"),
            Find<QCheckBox>(form, "cxcbSchemasNFSe")};
  }

  // Declared before form, which takes both session and the installation path, so these are built
  // first and destroyed last.
  testsupport::TestInstallation installation;
  session::Session session;
  gui::MainWindow form{session, installation.Path()};
};

TEST_F(MainWindowTest, ControlsCarryTheirTextsAndStartStates) {
  // The nfse directory exists before start-up runs; with it in place the NFSe schemas box is
  // expected to start checked.
  std::filesystem::create_directory(installation.Path() + "nfse");
  Start();
  EXPECT_EQ(form.windowTitle(), "Atualizador");
  EXPECT_EQ(Find<QLabel>(form, "cxlVersao")->text(), session::kVersaoAtualizador);
  const struct {
    QCheckBox* box;
    const char* text;
    bool checked;
  } boxes[] = {
      {Find<QCheckBox>(form, "cxcbAtualizaBancoDados"), "Atualizar base de dados", false},
      {Find<QCheckBox>(form, "cxcbAtualizaPrograma"), "Atualizar programa Quorvel", true},
      {Find<QCheckBox>(form, "cxcbAtualizaPDV"), "Atualizar programa Frente de Loja", false},
      {Find<QCheckBox>(form, "cxcbSchemasNFe"), "Schemas NFe", false},
      {Find<QCheckBox>(form, "cxcbSchemasNFSe"), "Schemas NFSe", true},
  };
  for (const auto& b : boxes) {
    EXPECT_EQ(b.box->text(), b.text);
    EXPECT_EQ(b.box->isChecked(), b.checked) << b.text;
  }
  EXPECT_EQ(Find<QPushButton>(form, "cxbAtualizar")->text(), "&Atualizar");
  EXPECT_EQ(Find<QPushButton>(form, "cxbSair")->text(), "&Sair");
  EXPECT_EQ(Find<QProgressBar>(form, "cxProgressBarParcial")->minimum(), 0);
  EXPECT_EQ(Find<QProgressBar>(form, "cxProgressBarParcial")->maximum(), 100);
  // Three profiles are listed and "Loja" comes first, yet after start-up none of them is current.
  EXPECT_EQ(Find<QComboBox>(form, "cxcbBancoDados")->count(), 3);
  EXPECT_EQ(Find<QComboBox>(form, "cxcbBancoDados")->itemText(0), "Loja");
  EXPECT_EQ(Find<QComboBox>(form, "cxcbBancoDados")->currentText(), "");
}

// Checked at the default font and again at 20 pt: nothing may be clipped, and the window must grow
// in both width and height.
TEST_F(MainWindowTest, TheLayoutGivesEveryControlItsRoomAndGrowsWithTheFont) {
  Start();
  ExpectNothingClipped(form);
  const QSize small = form.size();
  QFont larger = form.font();
  larger.setPointSize(20);
  form.setFont(larger);
  ExpectNothingClipped(form);
  EXPECT_GT(form.width(), small.width());
  EXPECT_GT(form.height(), small.height());
}

TEST_F(MainWindowTest, TheWindowShowsItselfCentredOnceTheStartUpHasEnded) {
  EXPECT_FALSE(form.isVisible());
  Start();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.WaitForm(), nullptr);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The frame's centre may be up to 2 pixels (Manhattan distance) from the centre of the available
  // screen area, which leaves room for rounding when centring.
  EXPECT_LE((form.frameGeometry().center() - screen.center()).manhattanLength(), 2);
}

TEST_F(MainWindowTest, MessageListShowsTheSameLinesAsTheCommandLine) {
  // Each switch adds one line in the order given, then a line holding one space, then
  // kServerLines.
  Start({"/LOG", "-Ib"});
  EXPECT_EQ(MemoLines(),
            QStringList({"* Salvando LOG *", "* Ignorando Backup *", " "}) + kServerLines);
}

TEST_F(MainWindowTest, PickingACentralProfileDisablesTheDatabaseBoxAndSaysWhy) {
  Start();
  // Index 1 is a central profile: the database box is greyed and its tooltip says why. Back on
  // index 0, the box comes back and the tooltip is cleared.
  Find<QComboBox>(form, "cxcbBancoDados")->setCurrentIndex(1);
  EXPECT_FALSE(Find<QCheckBox>(form, "cxcbAtualizaBancoDados")->isEnabled());
  EXPECT_TRUE(
      Find<QCheckBox>(form, "cxcbAtualizaBancoDados")->toolTip().contains("servidor central"));
  Find<QComboBox>(form, "cxcbBancoDados")->setCurrentIndex(0);
  EXPECT_TRUE(Find<QCheckBox>(form, "cxcbAtualizaBancoDados")->isEnabled());
  EXPECT_TRUE(Find<QCheckBox>(form, "cxcbAtualizaBancoDados")->toolTip().isEmpty());
}

TEST_F(MainWindowTest, LeavingTheListRemembersAProfileAndClearsOtherText) {
  Start();
  // The window is made active so that moving the focus delivers focus-out to the combo, and
  // processEvents lets that handling run before the check.
  QApplication::setActiveWindow(&form);
  Find<QComboBox>(form, "cxcbBancoDados")->setFocus();
  Find<QComboBox>(form, "cxcbBancoDados")->setEditText("Desconhecida");
  Find<QPushButton>(form, "cxbAtualizar")->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(Find<QComboBox>(form, "cxcbBancoDados")->currentText(), "");

  Find<QComboBox>(form, "cxcbBancoDados")->setFocus();
  Find<QComboBox>(form, "cxcbBancoDados")->setEditText("matriz");
  Find<QPushButton>(form, "cxbAtualizar")->setFocus();
  QCoreApplication::processEvents();
  // The typed name is remembered as typed, lower case included.
  EXPECT_EQ(session.Config()->Usuario().ConexaoSelecionada(), "matriz");
}

TEST_F(MainWindowTest, TheRunDisablesItsControlsAndEnablesThemAgain) {
  Start();
  // This half sets the run controls directly and leaves the run itself out of it.
  form.Context().Ui().SetRunControlsEnabled(false);
  for (QWidget* control : RunControls())
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
  EXPECT_TRUE(Find<QPushButton>(form, "cxbSair")->isEnabled());
  form.Context().Ui().SetRunControlsEnabled(true);

  // A run on the central profile: the database box comes back enabled all the same.
  installation.Reply("update/ativo", FakeReply::Json(R"({"ativo":false})"));
  Find<QComboBox>(form, "cxcbBancoDados")->setCurrentIndex(1);
  ASSERT_FALSE(Find<QCheckBox>(form, "cxcbAtualizaBancoDados")->isEnabled());
  Run();
  for (QWidget* control : RunControls())
    EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
  const QStringList lines = MemoLines();
  // Guards the index lines.size() - 5 used below.
  ASSERT_GE(lines.size(), 5);
  EXPECT_EQ(lines[lines.size() - 5], "Servidor de atualização não está ativo");
  EXPECT_EQ(lines.last(), "Erro na atualização. Verifique as mensagens anteriores.");
}

TEST_F(MainWindowTest, ARefusedRunWaitsForItsBoxAndLeavesTheControlsAsTheyWere) {
  Start();
  // Selecting the central profile and then blanking the text leaves no connection named while the
  // database box stays greyed.
  Find<QComboBox>(form, "cxcbBancoDados")
      ->setCurrentIndex(1);  // central: the database box is greyed
  Find<QComboBox>(form, "cxcbBancoDados")->setEditText("");
  ASSERT_FALSE(Find<QCheckBox>(form, "cxcbAtualizaBancoDados")->isEnabled());
  Find<QPlainTextEdit>(form, "messages")->clear();
  // Answers the single box the refusal shows, so Run can reach RunEnded.
  BoxAnswerer boxes(form.Boxes(), {QMessageBox::Ok});
  Run();
  EXPECT_EQ(boxes.texts, QStringList{"Selecione uma conexão"});
  EXPECT_EQ(MemoLines(), kOpening);
  // A refused run leaves the database box greyed as it was before, not forced back on.
  EXPECT_FALSE(Find<QCheckBox>(form, "cxcbAtualizaBancoDados")->isEnabled());
  for (QWidget* control : RunControls()) {
    if (control != Find<QCheckBox>(form, "cxcbAtualizaBancoDados")) {
      EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    }
  }
}

TEST_F(MainWindowTest, StatusMovesThePartialBar) {
  Start();
  // ShowPercent moves the partial bar directly; 37 lies inside its 0..100 range.
  form.Context().Ui().ShowPercent(37);
  EXPECT_EQ(Find<QProgressBar>(form, "cxProgressBarParcial")->value(), 37);
}

}  // namespace
