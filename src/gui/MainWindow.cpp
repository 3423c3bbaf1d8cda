/*
 * Builds the updater's fixed-size main window in three columns and serves as the MainPresenter's
 * view. The operator's events go to the presenter, and the presenter calls back through the
 * MainView methods to fill the profile list, check boxes, messages and progress. The presenter is
 * created first because building the middle column already needs it. On destruction, destroying_
 * is set before the presenter goes, so its last notifications and close requests are dropped.
 */
#include "MainWindow.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <utility>

#include "ProfileDialog.h"
#include "RestoreAction.h"
#include "WaitWindow.h"
#include "db/ConnectionDM.h"
#include "files/SelfUpdate.h"
#include "session/Version.h"

namespace gui {
namespace {

// The design's client size, handed to FitToContents. The side columns get these widths and the
// middle column takes the rest: 873 - 199 - 433 = 241, the width the middle column's margins are
// worked out for.
constexpr QSize kClientSize(873, 300);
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

MainWindow::MainWindow(session::Session& session, const std::string& pathSistema)
    : MainWindow(session, pathSistema, std::make_unique<files::SwapScriptReplacement>()) {}

MainWindow::MainWindow(session::Session& session, const std::string& pathSistema,
                       std::unique_ptr<files::UpdaterReplacement> replacement) {
  // The presenter must exist before the columns are built. It gets the services' thread and
  // worker, and the boxes over this window, which go to the screen's middle while the window is
  // hidden.
  presenter_.emplace(
      *this, window::MainPresenter::Services{services_.thread, services_.worker, boxesOver_},
      session, pathSistema, std::move(replacement));
  setWindowTitle("Atualizador");
  // Fixed single border with the minimise button only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // The font is set here, before any layout exists, so the FontChange it raises is passed over by
  // changeEvent, whose layout() is still null.
  QFont font("Tahoma");
  font.setPointSize(8);
  setFont(font);

  auto* columns = new QHBoxLayout(this);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);
  columns->addWidget(BuildLeftColumn());
  columns->addWidget(BuildMiddleColumn(), 1);
  columns->addWidget(BuildRightColumn());
  // Connected only after the columns exist, since every handler needs a built widget.
  ConnectHandlers();
  FitToContents(*this, leastSizes_, kClientSize);
  connectionCheck_.setInterval(db::ReconnectWatchdog::kCheckInterval);
  connect(&connectionCheck_, &QTimer::timeout, this, [this] { presenter_->ConnectionTimerTick(); });
  connectionCheck_.start();
}

MainWindow::~MainWindow() {
  // Set first so that Notify and Close ignore whatever the presenter reports while it shuts down.
  destroying_ = true;
  // Stops the work under way and waits for it while the window is still whole.
  presenter_.reset();
}

QWidget* MainWindow::BuildLeftColumn() {
  // The decoration picture filling the column, with the version labels over it.
  auto* picture = new QFrame(this);
  picture->setObjectName("picture");
  picture->setMinimumWidth(kLeftWidth);
  picture->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  picture->setStyleSheet(
      "#picture { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #0b3d6e, "
      "stop:1 #06223f); } QLabel { color: white; background: transparent; }");
  auto* layout = new QVBoxLayout(picture);
  layout->setContentsMargins(12, 12, 12, 12);
  auto* brand = new QLabel("Quorvel", picture);
  QFont brandFont = brand->font();
  brandFont.setPointSize(20);
  brandFont.setBold(true);
  brand->setFont(brandFont);
  layout->addWidget(brand);
  layout->addStretch(1);
  auto* versionCaption = new QLabel("Versão atualizador", picture);
  versionCaption->setObjectName("versionCaption");
  layout->addWidget(versionCaption);
  version_ = new QLabel(session::kVersaoAtualizador, picture);
  version_->setObjectName("cxlVersao");
  layout->addWidget(version_);
  return picture;
}

QWidget* MainWindow::BuildMiddleColumn() {
  auto* column = new QWidget(this);
  auto* layout = new QVBoxLayout(column);
  // The list (200) and its button (30) fill the design's 241 pixels with these margins.
  layout->setContentsMargins(4, 6, 4, 0);
  layout->setSpacing(4);

  auto* profileCaption = new QLabel("Banco de dados", column);
  profileCaption->setObjectName("profileCaption");
  layout->addWidget(profileCaption);
  auto* profileRow = new QHBoxLayout;
  profileRow->setSpacing(3);
  profileList_ = new QComboBox(column);
  profileList_->setObjectName("cxcbBancoDados");
  // Editable so that a profile name can be typed. NoInsert keeps typed text out of the item list,
  // and each change of text goes to the presenter through ConnectHandlers.
  profileList_->setEditable(true);
  profileList_->setInsertPolicy(QComboBox::NoInsert);
  leastSizes_.push_back({profileList_, QSize(200, 0)});
  profileList_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  profileRow->addWidget(profileList_, 1);
  newProfile_ = new QPushButton(column);
  newProfile_->setObjectName("cxbNovaConexao");
  leastSizes_.push_back({newProfile_, QSize(30, 28)});
  newProfile_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  newProfile_->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
  newProfile_->setToolTip("Nova conexão");
  profileRow->addWidget(newProfile_);
  layout->addLayout(profileRow);

  layout->addWidget(HorizontalBevel(column));
  const auto addCheck = [&](const char* name, const char* caption) {
    auto* box = new QCheckBox(caption, column);
    box->setObjectName(name);
    layout->addWidget(box);
    return box;
  };
  updateDatabases_ = addCheck("cxcbAtualizaBancoDados", "Atualizar base de dados");
  updateProgram_ = addCheck("cxcbAtualizaPrograma", "Atualizar programa Quorvel");
  updatePointOfSale_ = addCheck("cxcbAtualizaPDV", "Atualizar programa Frente de Loja");
  schemasNFe_ = addCheck("cxcbSchemasNFe", "Schemas NFe");
  schemasNFSe_ = addCheck("cxcbSchemasNFSe", "Schemas NFSe");
  layout->addWidget(HorizontalBevel(column));
  layout->addStretch(1);

  auto* bottomBar = new QWidget(column);
  bottomBar->setMinimumHeight(41);
  auto* buttons = new QHBoxLayout(bottomBar);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addStretch(1);
  const auto addButton = [&](const char* name, const char* caption) {
    auto* button = new QPushButton(caption, bottomBar);
    button->setObjectName(name);
    leastSizes_.push_back({button, QSize(75, 25)});
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttons->addWidget(button);
    return button;
  };
  atualizar_ = addButton("cxbAtualizar", "&Atualizar");
  sair_ = addButton("cxbSair", "&Sair");
  // Needs the presenter, and is given the bottom row's layout.
  restore_ = new RestoreAction(*presenter_, *this, *buttons);
  layout->addWidget(bottomBar);
  // Shows the context's start choices. ShowChoices blocks each box's signals, so this state is not
  // reported back as a change.
  ShowChoices(presenter_->Context().choices);
  return column;
}

QWidget* MainWindow::BuildRightColumn() {
  auto* column = new QWidget(this);
  column->setMinimumWidth(kRightWidth);
  column->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  messages_ = new QPlainTextEdit(column);
  messages_->setObjectName("messages");
  messages_->setReadOnly(true);
  messages_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont memoFont("Consolas");
  memoFont.setStyleHint(QFont::Monospace);
  memoFont.setPointSize(8);
  messages_->setFont(memoFont);
  layout->addWidget(messages_, 1);
  // Runs from 0 to 100 percent; QProgressBar leaves its value unchanged when ShowPercent passes a
  // number outside that range.
  partialProgress_ = new QProgressBar(column);
  partialProgress_->setObjectName("cxProgressBarParcial");
  partialProgress_->setRange(0, 100);
  partialProgress_->setValue(0);
  leastSizes_.push_back({partialProgress_, QSize(0, 21)});
  layout->addWidget(partialProgress_);
  return column;
}

void MainWindow::ConnectHandlers() {
  // Every edit or pick of the profile text reaches the presenter as a std::string.
  connect(profileList_, &QComboBox::currentTextChanged, this,
          [this](const QString& text) { presenter_->ProfileTextChanged(text.toStdString()); });
  profileList_->installEventFilter(this);
  // The line edit exists because the combo is editable. Its focus loss is filtered too, and
  // eventFilter handles the pair once.
  if (profileList_->lineEdit()) profileList_->lineEdit()->installEventFilter(this);
  connect(sair_, &QPushButton::clicked, this, &QWidget::close);
  connect(atualizar_, &QPushButton::clicked, this, &MainWindow::cxbAtualizarClick);
  connect(newProfile_, &QPushButton::clicked, this, &MainWindow::cxbNovaConexaoClick);
  // One binding serves all five boxes: the member pointer tells the presenter which UpdateChoices
  // field the toggle sets.
  const auto bindChoice = [this](QCheckBox* box, bool session::UpdateChoices::*choice) {
    connect(box, &QCheckBox::toggled, this,
            [this, choice](bool checked) { presenter_->ChoiceChanged(choice, checked); });
  };
  bindChoice(updateDatabases_, &session::UpdateChoices::AtualizaBancoDados);
  bindChoice(updateProgram_, &session::UpdateChoices::AtualizaPrograma);
  bindChoice(updatePointOfSale_, &session::UpdateChoices::AtualizaPDV);
  bindChoice(schemasNFe_, &session::UpdateChoices::SchemasNFe);
  bindChoice(schemasNFSe_, &session::UpdateChoices::SchemasNFSe);
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A later font change refits the window to its least sizes and the design's client size.
  if (event->type() == QEvent::FontChange && layout())
    FitToContents(*this, leastSizes_, kClientSize);
}

void MainWindow::FormCreate(const std::vector<std::string>& arguments) {
  presenter_->Create(arguments);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The presenter decides whether to close; ignoring the event keeps the window open. Both Sair
  // and the title bar's close button end here.
  if (presenter_->CloseRequested()) {
    event->accept();
  } else {
    event->ignore();
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut &&
      (watched == profileList_ || watched == profileList_->lineEdit())) {
    // The line edit and the combo both lose the focus when it leaves; handle it once.
    if (!profileList_->hasFocus()) presenter_->ProfileListLeft();
  }
  return QWidget::eventFilter(watched, event);
}

std::vector<QWidget*> MainWindow::RunControls() const {
  // This order is the index order of the flags in Enabled and SetEnabled.
  return {atualizar_,   updateDatabases_, updateProgram_, updatePointOfSale_, schemasNFe_,
          profileList_, newProfile_,      schemasNFSe_,   restore_->Button()};
}

std::vector<bool> MainWindow::Enabled() const {
  std::vector<bool> enabled;
  for (const QWidget* control : RunControls())
    enabled.push_back(control->isEnabled());
  return enabled;
}

void MainWindow::SetEnabled(const std::vector<bool>& enabled) {
  const std::vector<QWidget*> controls = RunControls();
  // Stops at the shorter of the two vectors: 5 flags touch only the first 5 controls and leave the
  // other 4 as they are.
  for (size_t i = 0; i < controls.size() && i < enabled.size(); ++i)
    controls[i]->setEnabled(enabled[i]);
}

void MainWindow::AppendLine(const std::string& line) {
  messages_->appendPlainText(Q(line));
  // Scrolls to the bottom after each line, so the newest message stays in view.
  messages_->verticalScrollBar()->setValue(messages_->verticalScrollBar()->maximum());
}

void MainWindow::ClearLines() {
  messages_->clear();
}

void MainWindow::ShowPercent(int percent) {
  partialProgress_->setValue(percent);
}

void MainWindow::ShowProfiles(const std::vector<std::string>& names, const std::string& text) {
  // Blocked so that refilling the list reports no intermediate text to the presenter.
  const QSignalBlocker blocker(profileList_);
  profileList_->clear();
  for (const std::string& name : names)
    profileList_->addItem(Q(name));
  // MatchFixedString ignores case. With names {"Loja", "Matriz"} and text "matriz", index 1 is
  // picked and the edit text is then set back to "matriz" as given. Empty text, or a name not in
  // the list, selects nothing but still shows the text.
  const int index = profileList_->findText(Q(text), Qt::MatchFixedString);
  profileList_->setCurrentIndex(text.empty() ? -1 : index);
  profileList_->setEditText(Q(text));
}

std::string MainWindow::ProfileText() const {
  return profileList_->currentText().toStdString();
}

bool MainWindow::ProfileListHasFocus() const {
  return profileList_->hasFocus();
}

void MainWindow::ShowChoices(const session::UpdateChoices& choices) {
  // Pairs each box with its choice field. Each box is blocked while it is set, so the presenter
  // sees no toggle for a state it supplied.
  const std::pair<QCheckBox*, bool> boxes[] = {
      {updateDatabases_, choices.AtualizaBancoDados},
      {updateProgram_, choices.AtualizaPrograma},
      {updatePointOfSale_, choices.AtualizaPDV},
      {schemasNFe_, choices.SchemasNFe},
      {schemasNFSe_, choices.SchemasNFSe},
  };
  for (const auto& [box, checked] : boxes) {
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
  }
}

void MainWindow::ShowDatabaseBox(bool enabled, const std::string& tip) {
  updateDatabases_->setEnabled(enabled);
  updateDatabases_->setToolTip(Q(tip));
}

void MainWindow::SetSairEnabled(bool enabled) {
  sair_->setEnabled(enabled);
}

void MainWindow::ShowWait(const std::string& text) {
  // Only one wait window exists at a time: an earlier one is closed first. While the main window
  // is hidden, the wait window has no parent.
  CloseWait();
  waitForm_ = std::make_unique<WaitWindow>(isVisible() ? this : nullptr, Q(text));
  // A close of the wait window reaches the presenter. repaint paints it at once rather than on the
  // event loop's next turn.
  connect(waitForm_.get(), &WaitWindow::Closed, this, [this] { presenter_->WaitClosed(); });
  waitForm_->show();
  waitForm_->repaint();
}

void MainWindow::CloseWait() {
  if (!waitForm_) return;
  // Disconnected before closing, so a Closed raised by this close does not reach the presenter's
  // WaitClosed.
  waitForm_->disconnect(this);
  waitForm_->close();
  waitForm_.reset();
}

void MainWindow::ShowCentred() {
  CentreOnScreen(*this);
  show();
  // Again with the frame, which the window has from now on.
  CentreOnScreen(*this);
}

void MainWindow::RunProfileDialog() {
  // The dialog lives on this stack frame, and exec blocks modally until it closes. The QPointer
  // turns null when the dialog is destroyed on return, and ProfileDialogOpen reads that.
  ProfileDialog dialog(presenter_->Context(), services_, this);
  profileDialog_ = &dialog;
  dialog.exec();
}

void MainWindow::CloseProfileDialog() {
  // Goes through ProfileDialog::reject, where the dialog's presenter may still refuse to close.
  if (profileDialog_) profileDialog_->reject();
}

void MainWindow::Notify(Event event) {
  if (destroying_) return;
  switch (event) {
    case Event::StartupEnded:
      emit StartupEnded();
      break;
    case Event::RunEnded:
      emit RunEnded();
      break;
    case Event::EndRequested:
      emit EndRequested();
      break;
  }
}

}  // namespace gui
