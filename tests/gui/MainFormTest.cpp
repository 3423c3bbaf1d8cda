/*
 * Tests the main window, built on a test installation and a session, through its controls: their
 * texts and start states, the message list after FormCreate with command-line options, how picking
 * a profile enables the database box, what leaving the profile list keeps, and the enabling of
 * controls around a run. Each test gets a fresh fixture. The installation's fake replies stand in
 * for the update server.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "MainForm.h"
#include "TestInstallation.h"
#include "api/ApiQuorvel.h"
#include "config/CustomConfig.h"
#include "session/Session.h"
#include "session/Version.h"

namespace {

using testsupport::FakeReply;

// The two lines the message list ends with, after the lines the options add.
const QStringList kServerLines = {"Conectado ao servidor de atualização...",
                                  "Versão disponível para download: 1.2.7.0"};

class MainFormTest : public ::testing::Test {
 protected:
  // Splitting on "\n" leaves the blank " " separator as an entry of its own.
  QStringList MemoLines() const { return form.Memo1->toPlainText().split('\n'); }

  // Members are initialized in declaration order, so the installation and the session exist before
  // the form that is built from them.
  testsupport::TestInstallation installation;
  session::Session session;
  gui::TMainForm form{session, installation.Path()};
};

TEST_F(MainFormTest, ControlsCarryTheirTextsAndStartStates) {
  // The nfse folder exists before FormCreate, and the expectations below have the NFSe schemas box
  // checked.
  std::filesystem::create_directory(installation.Path() + "nfse");
  form.FormCreate({"atualizador"});
  EXPECT_EQ(form.windowTitle(), "Atualizador");
  EXPECT_EQ(form.size(), QSize(873, 300));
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
  EXPECT_EQ(form.cxbNovaConexao->size(), QSize(30, 28));
  EXPECT_EQ(form.cxcbBancoDados->width(), 200);
  EXPECT_EQ(form.cxProgressBarParcial->minimum(), 0);
  EXPECT_EQ(form.cxProgressBarParcial->maximum(), 100);
  // There are three profiles, but none is picked at start, so the edit text is empty.
  EXPECT_EQ(form.cxcbBancoDados->count(), 3);
  EXPECT_EQ(form.cxcbBancoDados->itemText(0), "Loja");
  EXPECT_EQ(form.cxcbBancoDados->currentText(), "");
}

TEST_F(MainFormTest, MessageListShowsTheSameLinesAsTheCommandLine) {
  form.FormCreate({"atualizador", "/LOG", "-Ib"});
  // Each option adds its own line, in order, then comes the " " separator before the server's
  // lines.
  EXPECT_EQ(MemoLines(),
            QStringList({"* Salvando LOG *", "* Ignorando Backup *", " "}) + kServerLines);
}

TEST_F(MainFormTest, PickingACentralProfileDisablesTheDatabaseBox) {
  form.FormCreate({"atualizador"});
  form.cxcbBancoDados->setCurrentIndex(1);
  EXPECT_FALSE(form.cxcbAtualizaBancoDados->isEnabled());
  form.cxcbBancoDados->setCurrentIndex(0);
  EXPECT_TRUE(form.cxcbAtualizaBancoDados->isEnabled());
}

TEST_F(MainFormTest, LeavingTheListRemembersAProfileAndClearsOtherText) {
  // The window is shown so that setFocus really moves focus; processEvents then delivers the focus
  // change that makes the list act on its text.
  form.show();
  form.FormCreate({"atualizador"});
  form.cxcbBancoDados->setFocus();
  // A text that names no profile is cleared when focus leaves the list.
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
  form.FormCreate({"atualizador"});
  const QList<QWidget*> controls = {form.cxbAtualizar,         form.cxcbAtualizaBancoDados,
                                    form.cxcbAtualizaPrograma, form.cxcbAtualizaPDV,
                                    form.cxcbSchemasNFe,       form.cxcbBancoDados,
                                    form.cxbNovaConexao,       form.cxcbSchemasNFSe};
  form.SetRunControlsEnabled(false);
  for (QWidget* control : controls)
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
  // Leaving the program stays possible while a run is going.
  EXPECT_TRUE(form.cxbSair->isEnabled());
  form.SetRunControlsEnabled(true);

  // A run on the central profile: the database box comes back enabled all the same.
  installation.Reply("update/ativo", FakeReply::Json(R"({"ativo":false})"));
  form.cxcbBancoDados->setCurrentIndex(1);
  ASSERT_FALSE(form.cxcbAtualizaBancoDados->isEnabled());
  // The checks right after the click assume that the run has ended when mouseClick returns.
  QTest::mouseClick(form.cxbAtualizar, Qt::LeftButton);
  for (QWidget* control : controls)
    EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
  const QStringList lines = MemoLines();
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines[lines.size() - 5], "Servidor de atualização não está ativo");
  EXPECT_EQ(lines.last(), "Erro na atualização. Verifique as mensagens anteriores.");
}

TEST_F(MainFormTest, StatusMovesThePartialBar) {
  form.FormCreate({"atualizador"});
  // The percentage becomes the partial bar's value directly, within its range of 0 to 100.
  form.ShowPercent(37);
  EXPECT_EQ(form.cxProgressBarParcial->value(), 37);
}

}  // namespace
