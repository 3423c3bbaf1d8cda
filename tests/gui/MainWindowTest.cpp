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
using guitest::WaitUntil;
using testsupport::FakeReply;

const QStringList kServerLines = {"Conectado ao servidor de atualização...",
                                  "Versão disponível para download: 1.2.7.0"};
const QStringList kOpening = {".", ".", ".", "Início atualização...", ".", ".", "."};

class MainFormTest : public ::testing::Test {
 protected:
  QStringList MemoLines() const { return form.Memo1->toPlainText().split('\n'); }
  void Start(const std::vector<std::string>& arguments = {}) {
    QSignalSpy ended(&form, &gui::MainWindow::StartupEnded);
    std::vector<std::string> line = {"atualizador"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    form.FormCreate(line);
    ASSERT_TRUE(WaitUntil([&] { return ended.count() == 1; }));
  }
  void Run() {
    QSignalSpy ended(&form, &gui::MainWindow::RunEnded);
    QTest::mouseClick(form.cxbAtualizar, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return ended.count() == 1; }));
  }
  QList<QWidget*> RunControls() const {
    return {form.cxbAtualizar,    form.cxcbAtualizaBancoDados, form.cxcbAtualizaPrograma,
            form.cxcbAtualizaPDV, form.cxcbSchemasNFe,         form.cxcbBancoDados,
            form.cxbNovaConexao,  form.cxcbSchemasNFSe};
  }

  testsupport::TestInstallation installation;
  session::Session session;
  gui::MainWindow form{session, installation.Path()};
};

TEST_F(MainFormTest, ControlsCarryTheirTextsAndStartStates) {
  std::filesystem::create_directory(installation.Path() + "nfse");
  Start();
  EXPECT_EQ(form.windowTitle(), "Atualizador");
  EXPECT_EQ(form.cxlVersao->text(), session::kVersaoAtualizador);
  const struct {
    QCheckBox* box;
    const char* text;
    bool checked;
  } boxes[] = {
      {form.cxcbAtualizaBancoDados, "Atualizar base de dados", false},
      {form.cxcbAtualizaPrograma, "Atualizar programa Quorvel", true},
      {form.cxcbAtualizaPDV, "Atualizar programa Frente de Loja", false},
      {form.cxcbSchemasNFe, "Schemas NFe", false},
      {form.cxcbSchemasNFSe, "Schemas NFSe", true},
  };
  for (const auto& b : boxes) {
    EXPECT_EQ(b.box->text(), b.text);
    EXPECT_EQ(b.box->isChecked(), b.checked) << b.text;
  }
  EXPECT_EQ(form.cxbAtualizar->text(), "&Atualizar");
  EXPECT_EQ(form.cxbSair->text(), "&Sair");
  EXPECT_EQ(form.cxProgressBarParcial->minimum(), 0);
  EXPECT_EQ(form.cxProgressBarParcial->maximum(), 100);
  EXPECT_EQ(form.cxcbBancoDados->count(), 3);
  EXPECT_EQ(form.cxcbBancoDados->itemText(0), "Loja");
  EXPECT_EQ(form.cxcbBancoDados->currentText(), "");
}

TEST_F(MainFormTest, TheLayoutGivesEveryControlItsRoomAndGrowsWithTheFont) {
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

TEST_F(MainFormTest, TheWindowShowsItselfCentredOnceTheStartUpHasEnded) {
  EXPECT_FALSE(form.isVisible());
  Start();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.WaitForm(), nullptr);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE((form.frameGeometry().center() - screen.center()).manhattanLength(), 2);
}

TEST_F(MainFormTest, MessageListShowsTheSameLinesAsTheCommandLine) {
  Start({"/LOG", "-Ib"});
  EXPECT_EQ(MemoLines(),
            QStringList({"* Salvando LOG *", "* Ignorando Backup *", " "}) + kServerLines);
}

TEST_F(MainFormTest, PickingACentralProfileDisablesTheDatabaseBoxAndSaysWhy) {
  Start();
  form.cxcbBancoDados->setCurrentIndex(1);
  EXPECT_FALSE(form.cxcbAtualizaBancoDados->isEnabled());
  EXPECT_TRUE(form.cxcbAtualizaBancoDados->toolTip().contains("servidor central"));
  form.cxcbBancoDados->setCurrentIndex(0);
  EXPECT_TRUE(form.cxcbAtualizaBancoDados->isEnabled());
  EXPECT_TRUE(form.cxcbAtualizaBancoDados->toolTip().isEmpty());
}

TEST_F(MainFormTest, LeavingTheListRemembersAProfileAndClearsOtherText) {
  Start();
  QApplication::setActiveWindow(&form);
  form.cxcbBancoDados->setFocus();
  form.cxcbBancoDados->setEditText("Desconhecida");
  form.cxbAtualizar->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(form.cxcbBancoDados->currentText(), "");

  form.cxcbBancoDados->setFocus();
  form.cxcbBancoDados->setEditText("matriz");
  form.cxbAtualizar->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(session.Config()->Usuario().ConexaoSelecionada(), "matriz");
}

TEST_F(MainFormTest, TheRunDisablesItsControlsAndEnablesThemAgain) {
  Start();
  form.SetRunControlsEnabled(false);
  for (QWidget* control : RunControls())
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
  EXPECT_TRUE(form.cxbSair->isEnabled());
  form.SetRunControlsEnabled(true);

  // A run on the central profile: the database box comes back enabled all the same.
  installation.Reply("update/ativo", FakeReply::Json(R"({"ativo":false})"));
  form.cxcbBancoDados->setCurrentIndex(1);
  ASSERT_FALSE(form.cxcbAtualizaBancoDados->isEnabled());
  Run();
  for (QWidget* control : RunControls())
    EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
  const QStringList lines = MemoLines();
  ASSERT_GE(lines.size(), 5);
  EXPECT_EQ(lines[lines.size() - 5], "Servidor de atualização não está ativo");
  EXPECT_EQ(lines.last(), "Erro na atualização. Verifique as mensagens anteriores.");
}

TEST_F(MainFormTest, ARefusedRunWaitsForItsBoxAndLeavesTheControlsAsTheyWere) {
  Start();
  form.cxcbBancoDados->setCurrentIndex(1);  // central: the database box is greyed
  form.cxcbBancoDados->setEditText("");
  ASSERT_FALSE(form.cxcbAtualizaBancoDados->isEnabled());
  form.Memo1->clear();
  BoxAnswerer boxes({QMessageBox::Ok});
  Run();
  EXPECT_EQ(boxes.texts, QStringList{"Selecione uma conexão"});
  EXPECT_EQ(MemoLines(), kOpening);
  EXPECT_FALSE(form.cxcbAtualizaBancoDados->isEnabled());
  for (QWidget* control : RunControls()) {
    if (control != form.cxcbAtualizaBancoDados) {
      EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    }
  }
}

TEST_F(MainFormTest, StatusMovesThePartialBar) {
  Start();
  form.ShowPercent(37);
  EXPECT_EQ(form.cxProgressBarParcial->value(), 37);
}

}  // namespace
