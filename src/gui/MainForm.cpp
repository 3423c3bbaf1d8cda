/*
 * Builds the fixed main window and serves as the core's user interface for a run. The window has
 * three columns: a picture with the version, the profile list with the update check boxes and
 * buttons, and the message list with a progress bar. FormCreate runs the start-up through context_
 * and then copies the profile list and choices into the widgets. Each check box then writes its
 * choice straight into context_.choices, and profile edits and focus loss go to profiles_.
 * "&Atualizar" hands the run to app::UpdateRun. The UiPort methods at the end are how the core
 * writes lines, shows boxes, locks the controls and asks the application to end.
 */
#include "MainForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "api/ApiQuorvel.h"
#include "app/Startup.h"
#include "app/UpdateRun.h"
#include "platform/ProcessRunner.h"
#include "session/Version.h"

namespace gui {
namespace {

// The side columns have fixed widths, so the middle column, which has stretch 1, gets 873 - 199 -
// 433 = 241 pixels.
constexpr int kClientWidth = 873;
constexpr int kClientHeight = 300;
constexpr int kLeftWidth = 199;
constexpr int kRightWidth = 433;

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

QFrame* HorizontalBevel(QWidget* parent) {
  auto* bevel = new QFrame(parent);
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  return bevel;
}

}  // namespace

TMainForm::TMainForm(session::Session& session, const std::string& pathSistema, QWidget* parent)
    : QWidget(parent),
      context_(session, *this, pathSistema, platform::ProcessRunner::Default()),
      profiles_(context_) {
  setWindowTitle("Atualizador");
  // Fixed single border with the minimise button only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  QFont font("Tahoma");
  font.setPointSize(8);
  setFont(font);
  // Fixing the size here keeps the columns from growing the window while they are added below.
  setFixedSize(kClientWidth, kClientHeight);

  auto* columns = new QHBoxLayout(this);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);
  columns->addWidget(BuildLeftColumn());
  columns->addWidget(BuildMiddleColumn(), 1);
  columns->addWidget(BuildRightColumn());
  ConnectHandlers();
}

TMainForm::~TMainForm() = default;

QWidget* TMainForm::BuildLeftColumn() {
  // Image1: the decoration picture filling the column, with the version labels over it.
  auto* image1 = new QFrame(this);
  image1->setObjectName("Image1");
  image1->setFixedWidth(kLeftWidth);
  image1->setStyleSheet(
      "#Image1 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #0b3d6e, "
      "stop:1 #06223f); } QLabel { color: white; background: transparent; }");
  auto* layout = new QVBoxLayout(image1);
  layout->setContentsMargins(12, 12, 12, 12);
  auto* brand = new QLabel("Quorvel", image1);
  QFont brandFont = brand->font();
  brandFont.setPointSize(20);
  brandFont.setBold(true);
  brand->setFont(brandFont);
  layout->addWidget(brand);
  layout->addStretch(1);
  auto* cxLabel1 = new QLabel("Versão atualizador", image1);
  cxLabel1->setObjectName("cxLabel1");
  layout->addWidget(cxLabel1);
  // Shows the compiled-in version, not GetVersaoExe.
  cxlVersao = new QLabel(session::kVersaoAtualizador, image1);
  cxlVersao->setObjectName("cxlVersao");
  layout->addWidget(cxlVersao);
  return image1;
}

QWidget* TMainForm::BuildMiddleColumn() {
  auto* column = new QWidget(this);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(8, 8, 8, 0);

  auto* cxLabel3 = new QLabel("Banco de dados", column);
  cxLabel3->setObjectName("cxLabel3");
  layout->addWidget(cxLabel3);
  auto* profileRow = new QHBoxLayout;
  cxcbBancoDados = new QComboBox(column);
  cxcbBancoDados->setObjectName("cxcbBancoDados");
  // The combo is editable so a profile name can be typed; NoInsert keeps typed text from being
  // added to the list, which only ShowProfiles fills.
  cxcbBancoDados->setEditable(true);
  cxcbBancoDados->setInsertPolicy(QComboBox::NoInsert);
  cxcbBancoDados->setFixedWidth(200);
  profileRow->addWidget(cxcbBancoDados);
  cxbNovaConexao = new QPushButton(column);
  cxbNovaConexao->setObjectName("cxbNovaConexao");
  cxbNovaConexao->setFixedSize(30, 28);
  cxbNovaConexao->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
  cxbNovaConexao->setToolTip("Nova conexão");
  profileRow->addWidget(cxbNovaConexao);
  profileRow->addStretch(1);
  layout->addLayout(profileRow);

  layout->addWidget(HorizontalBevel(column));  // Bevel2
  const auto addCheck = [&](const char* name, const char* caption) {
    auto* box = new QCheckBox(caption, column);
    box->setObjectName(name);
    layout->addWidget(box);
    return box;
  };
  cxcbAtualizaBancoDados = addCheck("cxcbAtualizaBancoDados", "Atualizar base de dados");
  cxcbAtualizaPrograma = addCheck("cxcbAtualizaPrograma", "Atualizar programa Quorvel");
  cxcbAtualizaPDV = addCheck("cxcbAtualizaPDV", "Atualizar programa Frente de Loja");
  cxcbSchemasNFe = addCheck("cxcbSchemasNFe", "Schemas NFe");
  cxcbSchemasNFSe = addCheck("cxcbSchemasNFSe", "Schemas NFSe");
  layout->addWidget(HorizontalBevel(column));  // Bevel1
  layout->addStretch(1);

  auto* bottomBar = new QWidget(column);
  bottomBar->setFixedHeight(41);
  auto* buttons = new QHBoxLayout(bottomBar);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addStretch(1);
  cxbAtualizar = new QPushButton("&Atualizar", bottomBar);
  cxbAtualizar->setObjectName("cxbAtualizar");
  cxbAtualizar->setFixedSize(75, 25);
  buttons->addWidget(cxbAtualizar);
  cxbSair = new QPushButton("&Sair", bottomBar);
  cxbSair->setObjectName("cxbSair");
  cxbSair->setFixedSize(75, 25);
  buttons->addWidget(cxbSair);
  layout->addWidget(bottomBar);
  // ShowChoices reads all five check boxes, so it must come after they are created; it runs before
  // ConnectHandlers, so no handler sees these first values.
  ShowChoices();
  return column;
}

QWidget* TMainForm::BuildRightColumn() {
  auto* column = new QWidget(this);
  column->setFixedWidth(kRightWidth);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Memo1 = new QPlainTextEdit(column);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont memoFont("Consolas");
  memoFont.setStyleHint(QFont::Monospace);
  memoFont.setPointSize(8);
  Memo1->setFont(memoFont);
  layout->addWidget(Memo1, 1);
  cxProgressBarParcial = new QProgressBar(column);
  cxProgressBarParcial->setObjectName("cxProgressBarParcial");
  cxProgressBarParcial->setRange(0, 100);
  cxProgressBarParcial->setValue(0);
  cxProgressBarParcial->setFixedHeight(21);
  layout->addWidget(cxProgressBarParcial);
  return column;
}

void TMainForm::ConnectHandlers() {
  connect(cxcbBancoDados, &QComboBox::currentTextChanged, this,
          &TMainForm::cxcbBancoDadosPropertiesEditValueChanged);
  // The filter goes on both the combo and its line edit because either may hold the focus when it
  // leaves.
  cxcbBancoDados->installEventFilter(this);
  if (cxcbBancoDados->lineEdit()) cxcbBancoDados->lineEdit()->installEventFilter(this);
  connect(cxbSair, &QPushButton::clicked, this, &QWidget::close);
  connect(cxbAtualizar, &QPushButton::clicked, this, &TMainForm::cxbAtualizarClick);
  // The member pointer selects which field of context_.choices a box writes, so one lambda serves
  // all five boxes.
  const auto bindChoice = [this](QCheckBox* box, bool session::UpdateChoices::*choice) {
    connect(box, &QCheckBox::toggled, this,
            [this, choice](bool checked) { context_.choices.*choice = checked; });
  };
  bindChoice(cxcbAtualizaBancoDados, &session::UpdateChoices::AtualizaBancoDados);
  bindChoice(cxcbAtualizaPrograma, &session::UpdateChoices::AtualizaPrograma);
  bindChoice(cxcbAtualizaPDV, &session::UpdateChoices::AtualizaPDV);
  bindChoice(cxcbSchemasNFe, &session::UpdateChoices::SchemasNFe);
  bindChoice(cxcbSchemasNFSe, &session::UpdateChoices::SchemasNFSe);
}

void TMainForm::FormCreate(const std::vector<std::string>& arguments) {
  // The start-up can change the profiles and the choices, so both are copied into the widgets
  // afterwards.
  app::Startup(context_, profiles_, replacement_).Run(arguments);
  ShowProfiles();
  ShowChoices();
}

void TMainForm::cxbAtualizarClick() {
  api::TApiQuorvel* client = context_.Session().ApiQuorvel();
  // The client exists only once the start-up has created it; without it no run is attempted.
  if (!client) {
    Error("A inicialização do atualizador não foi concluída; reinicie o programa.");
    return;
  }
  try {
    app::UpdateRun(context_, profiles_, *client).cxbAtualizarClick();
  } catch (const std::exception& error) {
    // As the application's own error box: the run ends where it was.
    Error(error.what());
  }
}

void TMainForm::ShowProfiles() {
  // Blocking signals keeps clear, addItem and setEditText from reaching ValueChanged, which would
  // treat the refill as an edit by the operator.
  const QSignalBlocker blocker(cxcbBancoDados);
  cxcbBancoDados->clear();
  for (const std::string& name : profiles_.Items())
    cxcbBancoDados->addItem(Q(name));
  // MatchFixedString compares without regard to case; an empty profile text selects nothing
  // instead of an item that might match it.
  const int index = cxcbBancoDados->findText(Q(profiles_.Text()), Qt::MatchFixedString);
  cxcbBancoDados->setCurrentIndex(profiles_.Text().empty() ? -1 : index);
  // The edit text is set after the index, so the profile's own spelling is shown even when it
  // differs in case from the list item or is not listed.
  cxcbBancoDados->setEditText(Q(profiles_.Text()));
}

void TMainForm::ShowChoices() {
  const session::UpdateChoices& choices = context_.choices;
  const std::pair<QCheckBox*, bool> boxes[] = {
      {cxcbAtualizaBancoDados, choices.AtualizaBancoDados},
      {cxcbAtualizaPrograma, choices.AtualizaPrograma},
      {cxcbAtualizaPDV, choices.AtualizaPDV},
      {cxcbSchemasNFe, choices.SchemasNFe},
      {cxcbSchemasNFSe, choices.SchemasNFSe},
  };
  for (const auto& [box, checked] : boxes) {
    // Signals are blocked so setting a box does not write the same value back into
    // context_.choices.
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
  }
  cxcbAtualizaBancoDados->setEnabled(profiles_.DatabaseBoxEnabled());
}

void TMainForm::cxcbBancoDadosPropertiesEditValueChanged(const QString& text) {
  profiles_.ValueChanged(text.toStdString());
  cxcbAtualizaBancoDados->setEnabled(profiles_.DatabaseBoxEnabled());
}

void TMainForm::cxcbBancoDadosExit() {
  profiles_.Exit();
  // When profiles_ dropped the typed text on exit, the combo is emptied too so it does not show a
  // profile that is not in effect.
  if (profiles_.Text().empty() && !cxcbBancoDados->currentText().isEmpty()) {
    cxcbBancoDados->setCurrentIndex(-1);
    cxcbBancoDados->setEditText(QString());
  }
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut &&
      (watched == cxcbBancoDados || watched == cxcbBancoDados->lineEdit())) {
    // The line edit and the combo both lose the focus when it leaves; handle it once.
    if (!cxcbBancoDados->hasFocus()) cxcbBancoDadosExit();
  }
  return QWidget::eventFilter(watched, event);
}

void TMainForm::AppendLine(const std::string& line) {
  Memo1->appendPlainText(Q(line));
  // Scrolls to the newest line and repaints at once, because a long step may not return to the
  // event loop for a while.
  Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
  Memo1->repaint();
}

void TMainForm::ClearLines() {
  Memo1->clear();
}

void TMainForm::ShowPercent(int percent) {
  cxProgressBarParcial->setValue(percent);
}

void TMainForm::Warning(const std::string& text) {
  QMessageBox::warning(this, QApplication::applicationName(), Q(text), QMessageBox::Ok);
}

bool TMainForm::Confirm(const std::string& text) {
  return QMessageBox::question(this, QApplication::applicationName(), Q(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TMainForm::Error(const std::string& text) {
  QMessageBox::critical(this, QApplication::applicationName(), Q(text), QMessageBox::Ok);
}

bool TMainForm::RetryAfterError(const std::string& text, int) {
  // The box comes back until what it names is set right; dismissing it tries again.
  Error(text);
  return true;
}

void TMainForm::SetRunControlsEnabled(bool enabled) {
  // cxbSair is not in the list, so closing stays possible while a run has the controls disabled.
  for (QWidget* control : std::initializer_list<QWidget*>{
           cxbAtualizar, cxcbAtualizaBancoDados, cxcbAtualizaPrograma, cxcbAtualizaPDV,
           cxcbSchemasNFe, cxcbBancoDados, cxbNovaConexao, cxcbSchemasNFSe}) {
    control->setEnabled(enabled);
  }
}

void TMainForm::ProcessEvents() {
  // Runs pending events on the caller's thread, so input such as a click can be handled before
  // this call returns.
  QCoreApplication::processEvents();
}

void TMainForm::Terminate() {
  // Quitting is queued with a zero delay, so it happens only once the current handler has returned
  // to the event loop.
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

}  // namespace gui
