#include "MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <exception>

#include "ProfileDialog.h"
#include "RestoreAction.h"
#include "WaitWindow.h"
#include "app/Startup.h"
#include "app/UpdateRun.h"
#include "db/ConnectionDM.h"
#include "files/SelfUpdate.h"
#include "platform/ProcessRunner.h"
#include "session/Version.h"

namespace gui {
namespace {

constexpr int kClientWidth = 873;
constexpr int kClientHeight = 300;
constexpr int kLeftWidth = 199;
constexpr int kRightWidth = 433;

constexpr char kWaitText[] = "Velmora Atualizador \r\nAguarde, conectando ao servidor central...";
constexpr char kStopQuestion[] = "Uma atualização está em andamento. Deseja interrompê-la?";
constexpr char kCentralServerRule[] =
    "Indisponível: o perfil escolhido está num servidor central de banco de dados, que não se "
    "atualiza por esta estação. Inicie o atualizador com -db para ignorar esta regra.";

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

MainWindow::MainWindow(session::Session& session, const std::string& pathSistema)
    : MainWindow(session, pathSistema, std::make_unique<files::SwapScriptReplacement>()) {}

MainWindow::MainWindow(session::Session& session, const std::string& pathSistema,
                       std::unique_ptr<files::UpdaterReplacement> replacement)
    : context_(session, port_, pathSistema, platform::ProcessRunner::Default()),
      profiles_(context_),
      replacement_(std::move(replacement)) {
  setWindowTitle("Atualizador");
  // Fixed single border with the minimise button only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  QFont font("Tahoma");
  font.setPointSize(8);
  setFont(font);

  auto* columns = new QHBoxLayout(this);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);
  columns->addWidget(BuildLeftColumn());
  columns->addWidget(BuildMiddleColumn(), 1);
  columns->addWidget(BuildRightColumn());
  ConnectHandlers();
  AddRestoreAction(*this);
  FitToContents();
  connectionCheck_.setInterval(db::ReconnectWatchdog::kCheckInterval);
  connect(&connectionCheck_, &QTimer::timeout, this, &MainWindow::CheckConnectionsTimer);
  connectionCheck_.start();
}

MainWindow::~MainWindow() {
  // Nothing of this window may be used by a run that outlives it.
  disconnect(&worker_, nullptr, this, nullptr);
  context_.Stop().Request();
  worker_.WaitWithoutBlocking();
  if (auto* restore = findChild<RestoreAction*>()) restore->WaitWithoutBlocking();
}

QWidget* MainWindow::BuildLeftColumn() {
  // Image1: the decoration picture filling the column, with the version labels over it.
  auto* image1 = new QFrame(this);
  image1->setObjectName("Image1");
  image1->setMinimumWidth(kLeftWidth);
  image1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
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
  cxlVersao = new QLabel(session::kVersaoAtualizador, image1);
  cxlVersao->setObjectName("cxlVersao");
  layout->addWidget(cxlVersao);
  return image1;
}

QWidget* MainWindow::BuildMiddleColumn() {
  auto* column = new QWidget(this);
  auto* layout = new QVBoxLayout(column);
  // The list (200) and its button (30) fill the design's 241 pixels with these margins.
  layout->setContentsMargins(4, 6, 4, 0);
  layout->setSpacing(4);

  auto* cxLabel3 = new QLabel("Banco de dados", column);
  cxLabel3->setObjectName("cxLabel3");
  layout->addWidget(cxLabel3);
  auto* profileRow = new QHBoxLayout;
  profileRow->setSpacing(3);
  cxcbBancoDados = new QComboBox(column);
  cxcbBancoDados->setObjectName("cxcbBancoDados");
  cxcbBancoDados->setEditable(true);
  cxcbBancoDados->setInsertPolicy(QComboBox::NoInsert);
  designSizes_.push_back({cxcbBancoDados, QSize(200, 0)});
  cxcbBancoDados->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  profileRow->addWidget(cxcbBancoDados, 1);
  cxbNovaConexao = new QPushButton(column);
  cxbNovaConexao->setObjectName("cxbNovaConexao");
  designSizes_.push_back({cxbNovaConexao, QSize(30, 28)});
  cxbNovaConexao->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  cxbNovaConexao->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
  cxbNovaConexao->setToolTip("Nova conexão");
  profileRow->addWidget(cxbNovaConexao);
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
  bottomBar->setMinimumHeight(41);
  auto* buttons = new QHBoxLayout(bottomBar);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addStretch(1);
  const auto addButton = [&](const char* name, const char* caption) {
    auto* button = new QPushButton(caption, bottomBar);
    button->setObjectName(name);
    designSizes_.push_back({button, QSize(75, 25)});
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttons->addWidget(button);
    return button;
  };
  cxbAtualizar = addButton("cxbAtualizar", "&Atualizar");
  cxbSair = addButton("cxbSair", "&Sair");
  layout->addWidget(bottomBar);
  ShowChoices();
  return column;
}

QWidget* MainWindow::BuildRightColumn() {
  auto* column = new QWidget(this);
  column->setMinimumWidth(kRightWidth);
  column->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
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
  designSizes_.push_back({cxProgressBarParcial, QSize(0, 21)});
  layout->addWidget(cxProgressBarParcial);
  return column;
}

void MainWindow::ConnectHandlers() {
  connect(cxcbBancoDados, &QComboBox::currentTextChanged, this,
          &MainWindow::cxcbBancoDadosPropertiesEditValueChanged);
  cxcbBancoDados->installEventFilter(this);
  if (cxcbBancoDados->lineEdit()) cxcbBancoDados->lineEdit()->installEventFilter(this);
  connect(cxbSair, &QPushButton::clicked, this, &QWidget::close);
  connect(cxbAtualizar, &QPushButton::clicked, this, &MainWindow::cxbAtualizarClick);
  connect(cxbNovaConexao, &QPushButton::clicked, this, &MainWindow::cxbNovaConexaoClick);
  const auto bindChoice = [this](QCheckBox* box, bool session::UpdateChoices::*choice) {
    connect(box, &QCheckBox::toggled, this,
            [this, choice](bool checked) { context_.choices.*choice = checked; });
  };
  bindChoice(cxcbAtualizaBancoDados, &session::UpdateChoices::AtualizaBancoDados);
  bindChoice(cxcbAtualizaPrograma, &session::UpdateChoices::AtualizaPrograma);
  bindChoice(cxcbAtualizaPDV, &session::UpdateChoices::AtualizaPDV);
  bindChoice(cxcbSchemasNFe, &session::UpdateChoices::SchemasNFe);
  bindChoice(cxcbSchemasNFSe, &session::UpdateChoices::SchemasNFSe);
  connect(&worker_, &RunWorker::Finished, this, [this] {
    if (phase_ == Phase::Starting) {
      StartupFinished();
    } else {
      RunFinished();
    }
  });
}

void MainWindow::FitToContents() {
  // The design's sizes are the least: a control whose text needs more in this font gets it.
  for (const auto& [control, least] : designSizes_)
    control->setMinimumSize(least.expandedTo(control->sizeHint()));
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  layout()->activate();
  setFixedSize(layout()->totalMinimumSize().expandedTo(QSize(kClientWidth, kClientHeight)));
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange && layout()) FitToContents();
}

void MainWindow::CentreOnScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

void MainWindow::MostraAguarde(const QString& text) {
  FechaAguarde();
  waitForm_ = std::make_unique<WaitWindow>(isVisible() ? this : nullptr, text);
  connect(waitForm_.get(), &WaitWindow::Closed, this, [this] {
    // Closing the wait window gives up the start-up: the program ends once it has stopped.
    terminateRequested_ = true;
    context_.Stop().Request();
  });
  waitForm_->show();
  waitForm_->repaint();
}

void MainWindow::FechaAguarde() {
  if (!waitForm_) return;
  waitForm_->disconnect(this);
  waitForm_->close();
  waitForm_.reset();
}

void MainWindow::FormCreate(const std::vector<std::string>& arguments) {
  if (phase_ != Phase::Created) return;
  phase_ = Phase::Starting;
  Memo1->clear();
  MostraAguarde(kWaitText);
  worker_.Start(
      [this, arguments] { app::Startup(context_, profiles_, *replacement_).Run(arguments); });
}

void MainWindow::StartupFinished() {
  phase_ = Phase::Ready;
  FechaAguarde();
  ShowProfiles();
  ShowChoices();
  if (terminateRequested_) {
    ended_ = true;
    emit StartupEnded();
    emit EndRequested();
    return;
  }
  CentreOnScreen();
  show();
  // Again with the frame, which the window has from now on.
  CentreOnScreen();
  emit StartupEnded();
}

void MainWindow::cxbAtualizarClick() {
  if (phase_ != Phase::Ready) return;
  api::UpdateServerClient* client = context_.Session().ApiQuorvel();
  if (!client) {
    Error("A inicialização do atualizador não foi concluída; reinicie o programa.");
    return;
  }
  // The focus is about to leave the list; what it holds counts for this run.
  if (cxcbBancoDados->hasFocus()) cxcbBancoDadosExit();
  // Nothing the run reads may change before its own disabling of these reaches the window.
  const auto controls = RunControls();
  for (size_t i = 0; i < controls.size(); ++i) {
    controlsBefore_[i] = controls[i]->isEnabled();
    controls[i]->setEnabled(false);
  }
  phase_ = Phase::Running;
  restoreControls_ = false;
  context_.Stop().Reset();
  worker_.Start([this, client] {
    try {
      const app::RunResult result = app::UpdateRun(context_, profiles_, *client).Run();
      restoreControls_ = result.ending != app::RunEnding::Closed;
    } catch (const std::exception& error) {
      // As the application's own error box; the controls come back so that the operator can
      // try again without restarting the program.
      restoreControls_ = true;
      context_.Ui().Error(error.what());
    }
  });
}

void MainWindow::RunFinished() {
  phase_ = Phase::Ready;
  if (restoreControls_) {
    const auto controls = RunControls();
    for (size_t i = 0; i < controls.size(); ++i)
      controls[i]->setEnabled(controlsBefore_[i]);
  }
  emit RunEnded();
  if (terminateRequested_ || closeWhenIdle_) close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (phase_ == Phase::Starting) {
    // As closing the wait window: the start-up stops and the program ends.
    event->ignore();
    terminateRequested_ = true;
    context_.Stop().Request();
    return;
  }
  if (worker_.Busy()) {
    event->ignore();
    if (closeWhenIdle_) return;
    if (QMessageBox::question(this, QApplication::applicationDisplayName(), kStopQuestion,
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
      return;
    }
    // The run may have ended while the question was open.
    if (!worker_.Busy()) {
      close();
      return;
    }
    closeWhenIdle_ = true;
    cxbSair->setEnabled(false);
    context_.Stop().Request();
    return;
  }
  event->accept();
  if (!ended_) {
    ended_ = true;
    emit EndRequested();
  }
}

std::array<QWidget*, 8> MainWindow::RunControls() const {
  return {cxbAtualizar,   cxcbAtualizaBancoDados, cxcbAtualizaPrograma, cxcbAtualizaPDV,
          cxcbSchemasNFe, cxcbBancoDados,         cxbNovaConexao,       cxcbSchemasNFSe};
}

void MainWindow::ShowProfiles() {
  const QSignalBlocker blocker(cxcbBancoDados);
  cxcbBancoDados->clear();
  for (const std::string& name : profiles_.Items())
    cxcbBancoDados->addItem(Q(name));
  const int index = cxcbBancoDados->findText(Q(profiles_.Text()), Qt::MatchFixedString);
  cxcbBancoDados->setCurrentIndex(profiles_.Text().empty() ? -1 : index);
  cxcbBancoDados->setEditText(Q(profiles_.Text()));
}

void MainWindow::ShowChoices() {
  const session::UpdateChoices& choices = context_.choices;
  const std::pair<QCheckBox*, bool> boxes[] = {
      {cxcbAtualizaBancoDados, choices.AtualizaBancoDados},
      {cxcbAtualizaPrograma, choices.AtualizaPrograma},
      {cxcbAtualizaPDV, choices.AtualizaPDV},
      {cxcbSchemasNFe, choices.SchemasNFe},
      {cxcbSchemasNFSe, choices.SchemasNFSe},
  };
  for (const auto& [box, checked] : boxes) {
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
  }
  ShowDatabaseBoxRule(profiles_.DatabaseBoxEnabled());
}

void MainWindow::ShowDatabaseBoxRule(bool enabled) {
  cxcbAtualizaBancoDados->setEnabled(enabled);
  cxcbAtualizaBancoDados->setToolTip(enabled ? QString() : QString(kCentralServerRule));
}

void MainWindow::cxcbBancoDadosPropertiesEditValueChanged(const QString& text) {
  if (phase_ != Phase::Ready) return;
  profiles_.ValueChanged(text.toStdString());
  ShowDatabaseBoxRule(profiles_.DatabaseBoxEnabled());
}

void MainWindow::cxcbBancoDadosExit() {
  profiles_.Exit();
  if (profiles_.Text().empty() && !cxcbBancoDados->currentText().isEmpty()) {
    cxcbBancoDados->setCurrentIndex(-1);
    cxcbBancoDados->setEditText(QString());
  }
}

void MainWindow::cxbNovaConexaoClick() {
  if (phase_ != Phase::Ready || worker_.Busy()) return;
  try {
    ConexaoForm dialog(context_, this);
    conexaoForm_ = &dialog;
    dialog.exec();
  } catch (const std::exception& error) {
    Error(error.what());
  }
  // The data module's check asked the program to end while the dialog was open.
  if (terminateRequested_) {
    close();
    return;
  }
  CarregaListaConexoes();
}

void MainWindow::CarregaListaConexoes() {
  profiles_.CarregaListaConexoes();
  // Without the remembered profile the text stays; it goes when the dialog removed its profile.
  profiles_.ValueChanged(profiles_.Text());
  if (profiles_.Conexao().empty()) profiles_.ValueChanged(std::string());
  ShowProfiles();
  ShowDatabaseBoxRule(profiles_.DatabaseBoxEnabled());
}

void MainWindow::CheckConnectionsTimer() {
  // While work runs on another thread, the data module may be that work's.
  if (worker_.Busy() || (conexaoForm_ && conexaoForm_->Testing())) return;
  db::ConnectionDM* connection = context_.Session().ConnectionDM();
  if (!connection || !connection->Watchdog().TimerEnabled()) return;
  connection->Watchdog().CheckConnectionsTimer();
  if (!terminateRequested_) return;
  // Honoured once the profile dialog, if open, has closed.
  if (conexaoForm_) {
    conexaoForm_->reject();
  } else {
    close();
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // While the worker runs, the profile list belongs to it.
  if (event->type() == QEvent::FocusOut && phase_ == Phase::Ready &&
      (watched == cxcbBancoDados || watched == cxcbBancoDados->lineEdit())) {
    // The line edit and the combo both lose the focus when it leaves; handle it once.
    if (!cxcbBancoDados->hasFocus()) cxcbBancoDadosExit();
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::AppendLine(const std::string& line) {
  Memo1->appendPlainText(Q(line));
  Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

void MainWindow::ClearLines() {
  Memo1->clear();
}

void MainWindow::ShowPercent(int percent) {
  cxProgressBarParcial->setValue(percent);
}

QWidget* MainWindow::BoxParent() {
  // While the start-up runs the window is hidden: its boxes go to the middle of the screen.
  return isVisible() ? this : nullptr;
}

void MainWindow::Warning(const std::string& text) {
  QMessageBox::warning(BoxParent(), QApplication::applicationDisplayName(), Q(text),
                       QMessageBox::Ok);
}

bool MainWindow::Confirm(const std::string& text) {
  return QMessageBox::question(BoxParent(), QApplication::applicationDisplayName(), Q(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void MainWindow::Error(const std::string& text) {
  QMessageBox::critical(BoxParent(), QApplication::applicationDisplayName(), Q(text),
                        QMessageBox::Ok);
}

bool MainWindow::RetryAfterError(const std::string& text, int) {
  // The box comes back until what it names is set right, or the operator stopped the run.
  Error(text);
  return !context_.Stop().Requested();
}

void MainWindow::SetRunControlsEnabled(bool enabled) {
  for (QWidget* control : RunControls())
    control->setEnabled(enabled);
  // Enabled again after a run whatever the central-server rule says.
  if (enabled) cxcbAtualizaBancoDados->setToolTip(QString());
}

void MainWindow::ProcessEvents() {
  QCoreApplication::processEvents();
}

void MainWindow::Terminate() {
  // Honoured when the work that asked for it has ended, from the event loop.
  terminateRequested_ = true;
}

}  // namespace gui
