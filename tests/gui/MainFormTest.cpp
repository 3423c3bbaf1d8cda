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
#include "ScopedEnv.h"
#include "TempDir.h"
#include "app/Version.h"
#include "config/CustomConfig.h"
#include "log/LogQuorvel.h"

namespace {

using testsupport::WriteFile;

class MainFormTest : public ::testing::Test {
 protected:
  MainFormTest() {
    WriteFile(install.Path() + "Quorvel.ini",
              "[Sistema]\r\n[Loja]\r\nServidor=127.0.0.1\r\n[Matriz]\r\nServidor=bd3.velmora.com.br\r\n");
  }
  ~MainFormTest() override {
    config::Config.reset();
    logging::TLogQuorvel::FechaLogAtualizacao();
    logging::TLogQuorvel::SetLogAtualizacaoAtivo(false);
  }
  QStringList MemoLines() const { return form.Memo1->toPlainText().split('\n'); }

  testsupport::TempDir install;
  testsupport::TempDir home;
  testsupport::ScopedEnv xdg{"XDG_CONFIG_HOME", home.Path()};
  gui::TMainForm form{install.Path()};
};

TEST_F(MainFormTest, ControlsCarryTheirTextsAndStartStates) {
  std::filesystem::create_directory(install.Path() + "nfse");
  form.FormCreate({"atualizador"});
  EXPECT_EQ(form.windowTitle(), "Atualizador");
  EXPECT_EQ(form.size(), QSize(873, 300));
  EXPECT_EQ(form.cxlVersao->text(), app::kVersaoAtualizador);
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
  EXPECT_EQ(form.cxcbBancoDados->count(), 2);
  EXPECT_EQ(form.cxcbBancoDados->itemText(0), "Loja");
  EXPECT_EQ(form.cxcbBancoDados->currentText(), "");
}

TEST_F(MainFormTest, MessageListShowsTheSameLinesAsTheCommandLine) {
  form.FormCreate({"atualizador", "/LOG", "-Ib"});
  EXPECT_EQ(MemoLines(), (QStringList{"* Salvando LOG *", "* Ignorando Backup *", " "}));
}

TEST_F(MainFormTest, PickingACentralProfileDisablesTheDatabaseBox) {
  form.FormCreate({"atualizador"});
  form.cxcbBancoDados->setCurrentIndex(1);
  EXPECT_FALSE(form.cxcbAtualizaBancoDados->isEnabled());
  form.cxcbBancoDados->setCurrentIndex(0);
  EXPECT_TRUE(form.cxcbAtualizaBancoDados->isEnabled());
}

TEST_F(MainFormTest, LeavingTheListRemembersAProfileAndClearsOtherText) {
  form.show();
  form.FormCreate({"atualizador"});
  form.cxcbBancoDados->setFocus();
  form.cxcbBancoDados->setEditText("Desconhecida");
  form.cxbAtualizar->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(form.cxcbBancoDados->currentText(), "");

  form.cxcbBancoDados->setFocus();
  form.cxcbBancoDados->setEditText("matriz");
  form.cxbAtualizar->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(config::Config->Usuario().ConexaoSelecionada(), "matriz");
}

TEST_F(MainFormTest, StatusMovesThePartialBar) {
  form.FormCreate({"atualizador"});
  form.ShowPercent(37);
  EXPECT_EQ(form.cxProgressBarParcial->value(), 37);
}

}  // namespace
