/*
 * Tests of the connection-profile dialog and of how the main window opens it and follows what it
 * saves, removes or remembers. The base fixture loads configuration from a TestInstallation into a
 * Session, using a RecordingUi, and builds the dialog from a RunContext and WindowServices. The
 * boxes of those services are answered by BoxAnswerer or a hook, and Open rebuilds a fresh dialog
 * each time. Derived fixtures remove Quorvel.ini, reach a MariaDB fixture for the connection test,
 * or drive the dialog through the main window's new-profile button. The last fixture checks the
 * main window's periodic connection check after the server has dropped the data module's
 * connections.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "GuiTestSupport.h"
#include "MainWindow.h"
#include "MariaDbServer.h"
#include "ProfileDialog.h"
#include "RecordingUi.h"
#include "TempDir.h"
#include "TestInstallation.h"
#include "app/ProfileEditor.h"
#include "config/Config.h"
#include "db/ConnectionDM.h"
#include "session/RunContext.h"
#include "session/Session.h"

namespace {

using guitest::BoxAnswerer;
using guitest::Find;
using guitest::WaitUntil;
using testsupport::MariaDbServer;
using testsupport::ScopedDatabase;

// The data module's text when it cannot connect; failed tests expect it after "Erro na conexão\n".
constexpr char kNoDatabases[] = "Não existe os bancos de dados ou o servidor está desligado";
// The data module's boxes, as the main window shows them.
constexpr char kTentandoReconexao[] =
    "Erro na conexao com o banco de dados.\r\nTentando reconexão.\r\n\r\nRepita o processo.";
// The second box of a lost connection, after kTentandoReconexao; it is compared with "\r\n" turned
// into "\n".
constexpr char kRefazerConexao[] =
    "Feche o programa e abra novamente para refazer a conexão com o banco de dados.\r\n\r\n"
    "Verifique sua conexão de rede/internet";

// fromStdString reads the bytes as UTF-8, so accented INI text compares equal to QString literals.
QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// The lines of one section of an INI text, without the header; empty when it is missing.
QStringList Section(const std::string& ini, const QString& name) {
  // Each header line resets inside, so only the lines under a matching header are kept, and the
  // match ignores case. For "[A]\r\nx=1\r\n[B]\r\ny=2\r\n" with name "b" the result is {"y=2"}.
  // The text is split only on "\r\n", and blank lines are dropped.
  QStringList lines;
  bool inside = false;
  for (const QString& line : Q(ini).split("\r\n", Qt::SkipEmptyParts)) {
    if (line.startsWith('[')) {
      inside = line.compare("[" + name + "]", Qt::CaseInsensitive) == 0;
    } else if (inside) {
      lines << line;
    }
  }
  return lines;
}

// The profile dialog over an installation with the profiles Loja, Matriz and Filial, opened
// from a main window whose port records what it is handed.
class ProfileDialogTest : public ::testing::Test {
 protected:
  // EXPECT rather than ASSERT, since gtest's ASSERT cannot return from a constructor; a failed
  // load is recorded and the test still runs.
  ProfileDialogTest() { EXPECT_TRUE(session.InitConfig(installation.Path(), false, mainUi)); }

  gui::ProfileDialog& Open() {
    // emplace destroys any earlier dialog before building the new one, so each pass of a loop sees
    // the configuration as it is then.
    form.emplace(context, services);
    form->show();
    // The window is made active and the combo is focused, so key clicks and focus-out events reach
    // the dialog, and the tab-order walk starts from the combo.
    QApplication::setActiveWindow(&*form);
    Find<QComboBox>(*form, "cxcbConnections")->setFocus();
    return *form;
  }
  // Dereferences the session's configuration, which the constructor has loaded; the bare session
  // of the derived fixture is read through bare instead.
  config::Config& Config() { return *session.Config(); }
  std::string Remembered() { return Config().Usuario().ConexaoSelecionada(); }
  // Reads the file from disk, so only what has actually been written shows up here.
  std::string Ini() const { return testsupport::ReadFile(installation.Path() + "Quorvel.ini"); }
  // The four values the dialog shows.
  std::tuple<QString, QString, QString, int> Shown() const {
    return {Find<QLineEdit>(*form, "cxteHostname")->text(),
            Find<QLineEdit>(*form, "cxteDatabaseName")->text(),
            Find<QLineEdit>(*form, "cxteControleDatabaseName")->text(),
            Find<QSpinBox>(*form, "cxseServerPort")->value()};
  }
  QStringList Names() const {
    QStringList names;
    for (int i = 0; i < Find<QComboBox>(*form, "cxcbConnections")->count(); ++i)
      names << Find<QComboBox>(*form, "cxcbConnections")->itemText(i);
    return names;
  }
  // Types into the combo as the operator does, then moves the focus on.
  void TypeName(const QString& name, bool leave) {
    Find<QComboBox>(*form, "cxcbConnections")->setFocus();
    Find<QComboBox>(*form, "cxcbConnections")->lineEdit()->selectAll();
    if (name.isEmpty()) {
      QTest::keyClick(Find<QComboBox>(*form, "cxcbConnections")->lineEdit(), Qt::Key_Delete);
    } else {
      QTest::keyClicks(Find<QComboBox>(*form, "cxcbConnections")->lineEdit(), name);
    }
    if (leave) Find<QLineEdit>(*form, "cxteHostname")->setFocus();
  }
  // setText and setValue set the fields directly; nothing is typed.
  void Fill(const QString& servidor, const QString& dados, const QString& controle, int porta) {
    Find<QLineEdit>(*form, "cxteHostname")->setText(servidor);
    Find<QLineEdit>(*form, "cxteDatabaseName")->setText(dados);
    Find<QLineEdit>(*form, "cxteControleDatabaseName")->setText(controle);
    Find<QSpinBox>(*form, "cxseServerPort")->setValue(porta);
  }

  testsupport::TestInstallation installation;
  testsupport::RecordingUi mainUi;
  session::Session session;
  session::RunContext context{session, mainUi, installation.Path()};
  gui::WindowServices services;
  // Optional, so the dialog is built only when a test opens it. As the last member it is destroyed
  // before the services and the context it was built from.
  std::optional<gui::ProfileDialog> form;
};

TEST_F(ProfileDialogTest, ControlsCarryTheirTextsInTheirTabOrder) {
  Open();
  EXPECT_EQ(form->windowTitle(), "Conexão");
  EXPECT_TRUE(form->windowFlags().testFlag(Qt::Tool));
  const struct {
    const char* name;
    const char* text;
  } labels[] = {{"profileCaption", "Selecione a conexão"},
                {"servidorCaption", "IP ou Nome do servidor"},
                {"bancoDadosCaption", "Nome do banco de dados"},
                {"controleCaption", "Nome do banco controle"},
                {"portaCaption", "Porta"}};
  for (const auto& l : labels) {
    const auto* label = form->findChild<QLabel*>(l.name);
    ASSERT_NE(label, nullptr) << l.name;
    EXPECT_EQ(label->text(), l.text);
  }
  EXPECT_TRUE(form->findChild<QLabel*>("profileCaption")->font().bold());
  EXPECT_EQ(Find<QPushButton>(*form, "cxbSalvar")->text(), "&Salvar");
  EXPECT_EQ(Find<QPushButton>(*form, "cxbRemover")->text(), "&Remover");
  EXPECT_EQ(Find<QPushButton>(*form, "cxbTestar")->text(), "&Testar conexão");
  EXPECT_EQ(Find<QPushButton>(*form, "cxbOK")->text(), "&OK");
  EXPECT_TRUE(Find<QComboBox>(*form, "cxcbConnections")->isEditable());

  const QList<QWidget*> order = {Find<QPushButton>(*form, "cxbSalvar"),
                                 Find<QPushButton>(*form, "cxbRemover"),
                                 Find<QLineEdit>(*form, "cxteHostname"),
                                 Find<QLineEdit>(*form, "cxteDatabaseName"),
                                 Find<QLineEdit>(*form, "cxteControleDatabaseName"),
                                 Find<QSpinBox>(*form, "cxseServerPort"),
                                 Find<QPushButton>(*form, "cxbTestar"),
                                 Find<QPushButton>(*form, "cxbOK"),
                                 Find<QComboBox>(*form, "cxcbConnections")};
  // Each Tab is sent to whatever has the focus now. The new focus may be the expected control or a
  // child of it, such as a spin box's or combo's inner editor, and the cycle ends back on the
  // combo.
  for (QWidget* next : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == next || next->isAncestorOf(focus))
        << next->objectName().toStdString() << " "
        << (focus ? focus->objectName().toStdString() : "none");
  }
}

TEST_F(ProfileDialogTest, TheLayoutGivesEveryControlItsRoomAndGrowsWithTheFont) {
  Open();
  const std::initializer_list<guitest::LeastSize> least = {
      {"TopPanel", {0, 91}},    {"BottomPanel", {0, 41}}, {"cxbSalvar", {90, 31}},
      {"cxbRemover", {90, 31}}, {"cxbTestar", {113, 33}}, {"cxbOK", {90, 33}}};
  // Both checks take the same least sizes: the dialog's {306, 481} and each named panel and
  // button's own minimum.
  guitest::ExpectNothingClipped(*form, {306, 481}, least);
  const QSize small = form->size();
  QFont larger = form->font();
  larger.setPointSize(20);
  form->setFont(larger);
  guitest::ExpectNothingClipped(*form, {306, 481}, least);
  EXPECT_GT(form->width(), small.width());
  EXPECT_GT(form->height(), small.height());
  // Fields take the panel's width but for its side margins.
  const QWidget* panel = Find<QLineEdit>(*form, "cxteHostname")->parentWidget();
  EXPECT_EQ(Find<QLineEdit>(*form, "cxteHostname")->width(),
            Find<QSpinBox>(*form, "cxseServerPort")->width());
  // With a panel 300 wide, the host field must be at least 300 - 20 - 4 = 276 wide.
  EXPECT_GE(Find<QLineEdit>(*form, "cxteHostname")->width(), panel->width() - 2 * 10 - 4);
}

TEST_F(ProfileDialogTest, OpeningShowsTheRememberedProfileWithItsPortOrZero) {
  // Adds a fourth profile that has its own Porta, next to the installation's three.
  installation.WriteIni(std::string(testsupport::TestInstallation::kProfiles) +
                        "[Deposito]\r\nServidor=10.0.0.9\r\nPorta=3307\r\nAlias=dep\r\n"
                        "ControleAlias=depctl\r\n");
  const struct {
    const char* remembered;
    const char* selected;
    std::tuple<QString, QString, QString, int> shown;
  } cases[] = {
      {"Loja", "Loja", {"127.0.0.1", "shop", "controle", 0}},
      {"LOJA", "Loja", {"127.0.0.1", "shop", "controle", 0}},
      {"Deposito", "Deposito", {"10.0.0.9", "dep", "depctl", 3307}},
  };
  for (const auto& c : cases) {
    Config().Usuario().SetConexaoSelecionada(c.remembered);
    Open();
    EXPECT_EQ(Names(), QStringList({"Loja", "Matriz", "Filial", "Deposito"}));
    EXPECT_EQ(Find<QComboBox>(*form, "cxcbConnections")->currentText(), c.selected) << c.remembered;
    EXPECT_EQ(Shown(), c.shown) << c.remembered;
  }
}

TEST_F(ProfileDialogTest, OpeningWithoutARememberedProfileSelectsNothing) {
  // An empty or unknown remembered name selects nothing. The fields stay empty and the port shows
  // 3306, unlike the 0 shown for a profile that lacks a port.
  for (const char* remembered : {"", "Removida"}) {
    Config().Usuario().SetConexaoSelecionada(remembered);
    Open();
    EXPECT_EQ(Names(), QStringList({"Loja", "Matriz", "Filial"}));
    EXPECT_EQ(Find<QComboBox>(*form, "cxcbConnections")->currentIndex(), -1) << remembered;
    EXPECT_EQ(Find<QComboBox>(*form, "cxcbConnections")->currentText(), "") << remembered;
    EXPECT_EQ(Shown(), std::make_tuple(QString(), QString(), QString(), 3306)) << remembered;
  }
}

TEST_F(ProfileDialogTest, PickingAProfileShowsItsValuesAndAnUnknownNameEmptiesThem) {
  Config().Usuario().SetConexaoSelecionada("Loja");
  Open();
  // Index 1 is Matriz, which carries only a host, so the other fields come up empty and the port
  // shows 0.
  Find<QComboBox>(*form, "cxcbConnections")->setCurrentIndex(1);
  EXPECT_EQ(Shown(), std::make_tuple(QString("BD2.Velmora.com.br"), QString(), QString(), 0));
  Find<QComboBox>(*form, "cxcbConnections")->setCurrentIndex(0);

  // Every change of the text loads from the section it names, missing or not.
  TypeName("Lo", false);
  EXPECT_EQ(Shown(), std::make_tuple(QString(), QString(), QString(), 0));
  TypeName("Loja", false);
  EXPECT_EQ(Shown(),
            std::make_tuple(QString("127.0.0.1"), QString("shop"), QString("controle"), 0));
  EXPECT_EQ(Remembered(), "Loja");
  // Leaving the combo on a name that is no profile forgets the remembered profile ...
  TypeName("Outra", true);
  EXPECT_EQ(Shown(), std::make_tuple(QString(), QString(), QString(), 0));
  EXPECT_EQ(Remembered(), "");
  // ... and on a profile's name remembers it.
  TypeName("Filial", true);
  EXPECT_EQ(Remembered(), "Filial");
}

TEST_F(ProfileDialogTest, SalvarWritesTheFourValuesAsTheSixKeysOfTheProfile) {
  Open();
  // Leaving the combo on the new name first, so the values filled in below are saved under "Nova".
  TypeName("Nova", true);
  Fill("192.168.0.5", "dados", "ctl", 3310);
  QTest::mouseClick(Find<QPushButton>(*form, "cxbSalvar"), Qt::LeftButton);
  // Server and port are each written twice, once more under the Controle keys, in this order.
  EXPECT_EQ(Section(Ini(), "Nova"),
            QStringList({"Servidor=192.168.0.5", "ControleServidor=192.168.0.5", "Alias=dados",
                         "ControleAlias=ctl", "Porta=3310", "ControlePorta=3310"}));

  // An existing profile keeps the keys the dialog does not edit.
  installation.WriteIni("[Loja]\r\nServidor=a\r\nSenha=xyz\r\nLog=1\r\n");
  TypeName("Loja", true);
  ASSERT_EQ(Find<QLineEdit>(*form, "cxteHostname")->text(), "a");
  Find<QLineEdit>(*form, "cxteHostname")->setText("b");
  QTest::mouseClick(Find<QPushButton>(*form, "cxbSalvar"), Qt::LeftButton);
  const QStringList loja = Section(Ini(), "Loja");
  EXPECT_TRUE(loja.contains("Senha=xyz")) << loja.join(' ').toStdString();
  EXPECT_TRUE(loja.contains("Log=1"));
  EXPECT_TRUE(loja.contains("Servidor=b"));
  EXPECT_TRUE(loja.contains("ControleServidor=b"));
}

TEST_F(ProfileDialogTest, NoProfileNamesAreRefusedWithABoxAndNothingIsWritten) {
  const struct {
    const char* name;
    const char* box;
  } cases[] = {{"", app::kNomeConexaoVazio},
               {"   ", app::kNomeConexaoVazio},
               {"Sistema", app::kNomeConexaoSistema},
               {"sistema", app::kNomeConexaoSistema}};
  Open();
  const std::string before = Ini();
  for (const auto& c : cases) {
    Find<QComboBox>(*form, "cxcbConnections")->setEditText(c.name);
    Fill("10.1.1.1", "d", "c", 3306);
    for (QPushButton* button :
         {Find<QPushButton>(*form, "cxbSalvar"), Find<QPushButton>(*form, "cxbTestar")}) {
      // A fresh answerer per button, so texts holds only the box from this click; WaitUntil lets
      // that box come after the click has returned.
      BoxAnswerer boxes(services.boxes, {QMessageBox::Ok});
      QTest::mouseClick(button, Qt::LeftButton);
      ASSERT_TRUE(WaitUntil([&] { return boxes.texts.size() == 1; }));
      EXPECT_EQ(boxes.texts, QStringList{c.box}) << c.name;
      EXPECT_FALSE(form->Testing());
      EXPECT_EQ(Ini(), before) << c.name;
    }
  }
  // The system section cannot be removed either.
  BoxAnswerer boxes(services.boxes, {QMessageBox::Ok});
  Find<QComboBox>(*form, "cxcbConnections")->setEditText("Sistema");
  QTest::mouseClick(Find<QPushButton>(*form, "cxbRemover"), Qt::LeftButton);
  EXPECT_EQ(boxes.texts, QStringList{app::kNomeConexaoSistema});
  EXPECT_EQ(Ini(), before);
}

TEST_F(ProfileDialogTest, RemoverAsksAndErasesOnlyOnYesThenReloads) {
  const struct {
    QMessageBox::StandardButton answer;
    bool erased;
  } cases[] = {{QMessageBox::No, false}, {QMessageBox::Yes, true}};
  for (const auto& c : cases) {
    // Restores the default profiles so each case starts with Filial present.
    installation.WriteIni();
    Config().Usuario().SetConexaoSelecionada("Loja");
    Open();
    TypeName("Filial", true);
    BoxAnswerer boxes(services.boxes, {c.answer});
    QTest::mouseClick(Find<QPushButton>(*form, "cxbRemover"), Qt::LeftButton);
    EXPECT_EQ(boxes.texts, QStringList{app::kExcluirConexao});
    EXPECT_EQ(boxes.titles, QStringList{"Excluir"});
    // Only the first button's text is checked, and it must offer "Sim".
    EXPECT_TRUE(boxes.buttons[0].contains("Sim")) << boxes.buttons[0].toStdString();
    EXPECT_EQ(Section(Ini(), "Filial").isEmpty(), c.erased);
    EXPECT_EQ(Config().Sistema().FindConnection("Filial"), !c.erased);
    // The list and the fields are loaded again: the remembered profile, which leaving the
    // combo on "Filial" made that one.
    EXPECT_EQ(Names().contains("Filial"), !c.erased);
    EXPECT_EQ(Find<QComboBox>(*form, "cxcbConnections")->currentText(), c.erased ? "" : "Filial");
  }
}

TEST_F(ProfileDialogTest, RemoverWithAnEmptyComboAsksNothingAndReloads) {
  Config().Usuario().SetConexaoSelecionada("Loja");
  Open();
  // Another station adds a profile meanwhile; the reload shows it.
  installation.WriteIni(std::string(testsupport::TestInstallation::kProfiles) +
                        "[Nova]\r\nServidor=10.0.0.2\r\n");
  const std::string before = Ini();
  TypeName("", false);
  BoxAnswerer boxes(services.boxes, {QMessageBox::Yes});
  Find<QPushButton>(*form, "cxbRemover")->click();
  EXPECT_TRUE(boxes.texts.isEmpty());
  EXPECT_EQ(Ini(), before);
  EXPECT_EQ(Names(), QStringList({"Loja", "Matriz", "Filial", "Nova"}));
  // The reload selects the remembered profile again, Loja, and shows its values.
  EXPECT_EQ(Find<QComboBox>(*form, "cxcbConnections")->currentText(), "Loja");
  EXPECT_EQ(Shown(),
            std::make_tuple(QString("127.0.0.1"), QString("shop"), QString("controle"), 0));
}

TEST_F(ProfileDialogTest, OkRemembersANamedProfileAndClosesAsEscapeDoes) {
  const struct {
    const char* typed;
    bool escape;
    const char* remembered;
  } cases[] = {
      {"", false, "Loja"},
      {"", true, "Loja"},
      {"Filial", false, "Filial"},
      {"Filial", true, "Filial"},
  };
  for (const auto& c : cases) {
    Config().Usuario().SetConexaoSelecionada("Loja");
    Open();
    // Typing without leaving: neither OK nor Escape has gone through a focus-out first.
    TypeName(c.typed, false);
    QSignalSpy accepted(&*form, &QDialog::accepted);
    // Escape is expected to end in accepted, just as the OK button does.
    if (c.escape) {
      QTest::keyClick(Find<QComboBox>(*form, "cxcbConnections")->lineEdit(), Qt::Key_Escape);
    } else {
      Find<QPushButton>(*form, "cxbOK")->click();
    }
    EXPECT_EQ(accepted.count(), 1) << c.typed << c.escape;
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Remembered(), c.remembered) << c.typed << c.escape;
  }
}

TEST_F(ProfileDialogTest, ClosingByTheTitleBarSavesNothingMore) {
  Config().Usuario().SetConexaoSelecionada("Loja");
  Open();
  TypeName("Filial", false);
  Find<QLineEdit>(*form, "cxteHostname")->setText("outro");
  const std::string before = Ini();
  // close() leaves the result Rejected; neither the typed name nor the edited host reaches the
  // configuration or the file.
  form->close();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), QDialog::Rejected);
  EXPECT_EQ(Remembered(), "Loja");
  EXPECT_EQ(Ini(), before);
}

// Without "Quorvel.ini" at start-up the list is empty; saving asks to create the file.
class ProfileDialogWithoutConfigurationTest : public ProfileDialogTest {
 protected:
  // Runs after the base constructor, so the base session has already loaded the file before it is
  // removed here. The bare session never loads it.
  ProfileDialogWithoutConfigurationTest() {
    std::filesystem::remove(installation.Path() + "Quorvel.ini");
  }
  bool HasIni() const { return std::filesystem::exists(installation.Path() + "Quorvel.ini"); }
  testsupport::RecordingUi otherUi;
  session::Session bare;
  session::RunContext bareContext{bare, otherUi, installation.Path()};
};

TEST_F(ProfileDialogWithoutConfigurationTest, SalvarCreatesTheFileOnlyWhenTheOperatorAgrees) {
  const struct {
    QMessageBox::StandardButton answer;
    bool created;
  } cases[] = {{QMessageBox::No, false}, {QMessageBox::Yes, true}};
  for (const auto& c : cases) {
    // Built over the bare context, whose session has no configuration, so the list starts empty.
    form.emplace(bareContext, services);
    form->show();
    EXPECT_EQ(Find<QComboBox>(*form, "cxcbConnections")->count(), 0);
    Find<QComboBox>(*form, "cxcbConnections")->setEditText("Loja");
    Fill("10.0.0.1", "shop", "controle", 3306);
    BoxAnswerer boxes(services.boxes, {c.answer});
    QTest::mouseClick(Find<QPushButton>(*form, "cxbSalvar"), Qt::LeftButton);
    // The box shows the text with its "\r\n" turned into "\n".
    EXPECT_EQ(boxes.texts, QStringList{QString(app::kCriarConfiguracao).replace("\r\n", "\n")});
    ASSERT_EQ(HasIni(), c.created);
  }
  // mid(1, 2) skips the header line of the new file's text and takes the two lines after it, which
  // must make up the whole [Sistema] section written.
  EXPECT_EQ(Section(Ini(), "Sistema"), Q(app::NewConfigurationFile()).split("\r\n").mid(1, 2));
  EXPECT_EQ(Section(Ini(), "Loja").first(), "Servidor=10.0.0.1");
  // After the agreed save, the bare session has a configuration.
  EXPECT_NE(bare.Config(), nullptr);
}

// The connection test, against the MariaDB fixture.
class ProfileDialogDatabaseTest : public ProfileDialogTest {
 protected:
  void SetUp() override {
    // Skipping in SetUp skips the test body too; otherwise two scoped databases are made and the
    // Loja profile is pointed at them.
    if (!MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture (scripts/mariadb start)";
    databases.emplace("conexao", ScopedDatabase::Databases::kTwo);
    testsupport::SeedInstallation(databases->Name(), "REG-1", "1.2.7.0");
    installation.WriteDatabaseProfile("Loja", databases->Name(), databases->SecondName());
  }
  // Presses "&Testar conexão" on the profile shown and answers the boxes; the texts shown.
  QStringList Test(QList<QMessageBox::StandardButton> answers) {
    // The spy and the answerer are set up before the click. The answers are given in order to
    // every box shown until TestFinished, and EXPECT is used because this helper returns a value.
    QSignalSpy ended(&*form, &gui::ProfileDialog::TestFinished);
    BoxAnswerer boxes(services.boxes, std::move(answers));
    QTest::mouseClick(Find<QPushButton>(*form, "cxbTestar"), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return ended.count() == 1; }));
    return boxes.texts;
  }

  std::optional<ScopedDatabase> databases;
};

TEST_F(ProfileDialogDatabaseTest, ATestSavesConnectsTheProfileOnScreenAndFreesTheDataModule) {
  // The remembered profile is not the one tested.
  Config().Usuario().SetConexaoSelecionada("Matriz");
  Open();
  TypeName("Loja", true);
  ASSERT_EQ(Find<QLineEdit>(*form, "cxteDatabaseName")->text(), Q(databases->Name()));
  Find<QLineEdit>(*form, "cxteControleDatabaseName")->setText(Q(databases->SecondName()));
  EXPECT_EQ(Test({QMessageBox::Ok}), QStringList{"Conectado"});
  // The data module the test opened is freed again, and the profile was saved before connecting,
  // control port included.
  EXPECT_FALSE(session.ConnectionActive());
  EXPECT_TRUE(
      Section(Ini(), "Loja").contains("ControlePorta=" + QString::number(MariaDbServer::Port())));
  for (QWidget* control : {static_cast<QWidget*>(Find<QComboBox>(*form, "cxcbConnections")),
                           static_cast<QWidget*>(Find<QPushButton>(*form, "cxbOK"))})
    EXPECT_TRUE(control->isEnabled());
}

TEST_F(ProfileDialogDatabaseTest, AFailedTestShowsTheDataModulesProblem) {
  Open();
  TypeName("Loja", true);
  Find<QSpinBox>(*form, "cxseServerPort")->setValue(1);  // nothing listens there
  EXPECT_EQ(Test({QMessageBox::Ok}), QStringList{"Erro na conexão\n" + QString(kNoDatabases)});
  EXPECT_FALSE(session.ConnectionActive());
}

TEST_F(ProfileDialogDatabaseTest, TheDialogStaysAliveAndDisabledWhileTheTestWaits) {
  Open();
  TypeName("Loja", true);
  // A database name the server lacks, so the data module asks whether to create it while the test
  // is still running.
  const std::string missing = MariaDbServer::UniqueName("ausente");
  Find<QLineEdit>(*form, "cxteDatabaseName")->setText(Q(missing));
  // The data module asks whether to create the data database while the test runs: what the
  // dialog is then, seen from inside that box, which is answered No.
  QStringList texts;
  bool testing = false;
  QStringList enabled;
  bool closed = false;
  // The hook captures locals by reference, so it is cleared at the end of the test. On the first
  // box it records the dialog's state and tries to reject it while the test is still running.
  services.boxes.SetAnswerHook([&](QMessageBox& box) {
    if (texts.isEmpty()) {
      testing = form->Testing();
      for (QWidget* control : form->findChildren<QWidget*>()) {
        if (control->objectName().startsWith("cx") && !qobject_cast<QLabel*>(control) &&
            control->isEnabled())
          enabled << control->objectName();
      }
      form->reject();
      closed = !form->isVisible();
    }
    texts << box.text();
    // Only the create question carries a No button; answering No leaves the database uncreated,
    // and the test then fails with the usual box.
    return box.button(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
  });
  QSignalSpy ended(&*form, &gui::ProfileDialog::TestFinished);
  QTest::mouseClick(Find<QPushButton>(*form, "cxbTestar"), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return ended.count() == 1; }));
  EXPECT_EQ(texts, QStringList({"Deseja criar a base de dados?\n" + Q(missing),
                                "Erro na conexão\n" + QString(kNoDatabases)}));
  EXPECT_TRUE(testing);
  // Every control named "cx", labels aside, is disabled while the test waits; the reject above
  // must not have closed the dialog.
  EXPECT_TRUE(enabled.isEmpty()) << enabled.join(' ').toStdString();
  EXPECT_FALSE(closed);
  EXPECT_TRUE(MariaDbServer::Query("SHOW DATABASES LIKE '" + missing + "'").empty());
  EXPECT_TRUE(Find<QPushButton>(*form, "cxbTestar")->isEnabled());
  EXPECT_TRUE(form->isVisible());
  services.boxes.SetAnswerHook(nullptr);
}

// The main window's new-profile button and its list afterwards.
class NovaConexaoTest : public ::testing::Test {
 protected:
  void Start() {
    QSignalSpy ended(&main, &gui::MainWindow::StartupEnded);
    main.FormCreate({"atualizador"});
    ASSERT_TRUE(WaitUntil([&] { return ended.count() == 1; }));
  }
  // Presses the button; work runs in the dialog once it is open, modal.
  void InDialog(const std::function<void(gui::ProfileDialog&)>& work) {
    bool opened = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<gui::ProfileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      opened = true;
      EXPECT_TRUE(dialog->isModal());
      work(*dialog);
      if (dialog->isVisible()) dialog->reject();
    });
    QTest::mouseClick(Find<QPushButton>(main, "cxbNovaConexao"), Qt::LeftButton);
    EXPECT_TRUE(opened);
  }
  std::string Remembered() { return session.Config()->Usuario().ConexaoSelecionada(); }

  testsupport::TestInstallation installation;
  session::Session session;
  gui::MainWindow main{session, installation.Path()};
};

TEST_F(NovaConexaoTest, NothingOpensBeforeTheStartUpHasEnded) {
  // Same timer as InDialog, but the button's handler is called directly before start-up and must
  // open no modal dialog at all.
  bool opened = false;
  QTimer::singleShot(0, [&] {
    if (auto* dialog = qobject_cast<gui::ProfileDialog*>(QApplication::activeModalWidget())) {
      opened = true;
      dialog->reject();
    }
  });
  main.cxbNovaConexaoClick();
  QCoreApplication::processEvents();
  EXPECT_FALSE(opened);
}

TEST_F(NovaConexaoTest, TheListIsFilledAgainWithTheProfileChosenInTheDialog) {
  Start();
  ASSERT_EQ(Find<QComboBox>(main, "cxcbBancoDados")->count(), 3);
  InDialog([](gui::ProfileDialog& dialog) {
    Find<QComboBox>(dialog, "cxcbConnections")->setEditText("Nova");
    Find<QLineEdit>(dialog, "cxteHostname")->setText("10.0.0.7");
    Find<QPushButton>(dialog, "cxbSalvar")->click();
    Find<QPushButton>(dialog, "cxbOK")->click();
  });
  // Saving "Nova" and pressing OK rebuilds the main list as four entries, with the new profile
  // last, current and remembered.
  EXPECT_EQ(Find<QComboBox>(main, "cxcbBancoDados")->count(), 4);
  EXPECT_EQ(Find<QComboBox>(main, "cxcbBancoDados")->itemText(3), "Nova");
  EXPECT_EQ(Find<QComboBox>(main, "cxcbBancoDados")->currentText(), "Nova");
  EXPECT_EQ(Remembered(), "Nova");
  // The list's own handling follows the new text: "Nova" is no central profile.
  EXPECT_TRUE(Find<QCheckBox>(main, "cxcbAtualizaBancoDados")->isEnabled());
}

TEST_F(NovaConexaoTest, TheChosenProfileStaysUnlessTheDialogRemovedIt) {
  const struct {
    const char* name;
    std::function<void(gui::ProfileDialog&)> work;
    const char* shown;
  } cases[] = {
      // The dialog forgot the remembered profile: the chosen one stays.
      {"forgotten",
       [](gui::ProfileDialog& dialog) {
         Find<QComboBox>(dialog, "cxcbConnections")->setEditText("Outra");
         // Validate is called directly on an unknown name, which forgets the remembered profile,
         // yet the main window keeps Loja chosen.
         dialog.Validate();
       },
       "Loja"},
      {"removed",
       [this](gui::ProfileDialog& dialog) {
         Find<QComboBox>(dialog, "cxcbConnections")->setEditText("Loja");
         // The dialog's boxes are the main window's, so the answerer is attached to main.Boxes().
         BoxAnswerer boxes(main.Boxes(), {QMessageBox::Yes});
         Find<QPushButton>(dialog, "cxbRemover")->click();
         EXPECT_EQ(boxes.texts, QStringList{app::kExcluirConexao});
       },
       ""},
  };
  Start();
  for (const auto& c : cases) {
    // Each case restores the default file and selects Loja (index 0) before the dialog opens.
    installation.WriteIni();
    Find<QComboBox>(main, "cxcbBancoDados")->setCurrentIndex(0);
    InDialog(c.work);
    EXPECT_EQ(Find<QComboBox>(main, "cxcbBancoDados")->currentText(), c.shown) << c.name;
    EXPECT_EQ(Find<QComboBox>(main, "cxcbBancoDados")->findText("Loja") >= 0,
              std::string(c.shown) == "Loja")
        << c.name;
  }
}

// The data module's periodic check, on the window's thread.
class ConnectionCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture (scripts/mariadb start)";
    databases.emplace("verifica", ScopedDatabase::Databases::kTwo);
    testsupport::SeedInstallation(databases->Name(), "REG-1", "1.2.7.0");
    installation.WriteDatabaseProfile("Loja", databases->Name(), databases->SecondName());
    // Loaded after the profile is written, with the main window's Ui, so the data module's boxes
    // go through the main window.
    ASSERT_TRUE(session.InitConfig(installation.Path(), false, main.Context().Ui()));
  }
  // Closes the data module before the fixture's members, the scoped databases among them, are
  // destroyed.
  void TearDown() override { session.CloseConnectionDM(); }
  // Ends the data module's connections on the server's side.
  void KillConnections() {
    // Exactly two server connections, on the two databases, are expected; both are ended by their
    // ids.
    const MariaDbServer::Rows ids =
        MariaDbServer::Query("SELECT id FROM information_schema.processlist WHERE db IN ('" +
                             databases->Name() + "','" + databases->SecondName() + "')");
    ASSERT_EQ(ids.size(), 2u);
    for (const auto& id : ids)
      MariaDbServer::Execute("KILL " + id[0]);
  }

  testsupport::TestInstallation installation;
  std::optional<ScopedDatabase> databases;
  session::Session session;
  gui::MainWindow main{session, installation.Path()};
};

TEST_F(ConnectionCheckTest, ALostConnectionIsReportedOverAnOpenBoxAndTheCheckStops) {
  // The main window's check timer runs from construction, at the watchdog's interval.
  EXPECT_EQ(main.ConnectionCheck().interval(),
            std::chrono::milliseconds(db::ReconnectWatchdog::kCheckInterval).count());
  EXPECT_TRUE(main.ConnectionCheck().isActive());
  db::ConnectionDM* connection =
      &session.OpenConnectionDM(main.Context().Ui(), std::string("Loja"));
  ASSERT_TRUE(connection->IsConnected());
  ASSERT_TRUE(connection->Watchdog().TimerEnabled());
  KillConnections();

  // Another step's box is open when the check comes: the check's boxes go over it, and that
  // box is answered only once they have been.
  QStringList texts;
  main.Boxes().SetAnswerHook([&](QMessageBox& box) {
    // While the "Outro passo" box is open, this waits and keeps events running, so the check fires
    // and its two boxes open over it. Those are answered first, which puts them ahead of "Outro
    // passo" in texts.
    if (box.text() == "Outro passo") {
      EXPECT_TRUE(WaitUntil([&] { return texts.size() >= 2; }));
    }
    texts << box.text();
    return QMessageBox::Ok;
  });
  // A 20 ms interval makes a tick come while the box from Warning is open.
  main.ConnectionCheck().setInterval(20);
  main.Context().Ui().Warning("Outro passo");
  // The boxes break lines as the toolkit does.
  EXPECT_EQ(texts, QStringList({QString(kTentandoReconexao).replace("\r\n", "\n"),
                                QString(kRefazerConexao).replace("\r\n", "\n"), "Outro passo"}));
  // After reporting, the watchdog's timer is off and the connection was re-established.
  EXPECT_FALSE(connection->Watchdog().TimerEnabled());
  EXPECT_TRUE(connection->Watchdog().Reconnected());
  EXPECT_TRUE(connection->IsConnected());

  // The check stays off: more ticks, no more boxes.
  QSignalSpy ticks(&main.ConnectionCheck(), &QTimer::timeout);
  // Three more ticks with no box added shows that the check stays silent after reporting.
  ASSERT_TRUE(WaitUntil([&] { return ticks.count() >= 3; }));
  EXPECT_EQ(texts.size(), 3);
  main.Boxes().SetAnswerHook(nullptr);
}

}  // namespace
