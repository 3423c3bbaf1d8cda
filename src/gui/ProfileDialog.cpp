/*
 * Builds the connection-profile dialog in three panels: a name combo with Salvar and Remover on
 * top, the server, database, control database and port fields in the middle, and Testar conexão
 * and OK at the bottom. Every button and the name's focus loss go to a ProfilePresenter, which
 * fills and reads the fields through this dialog's view methods. The presenter is created after
 * the layout and runs Create before any handler is connected. Closing goes through the presenter
 * too, by reject and by Escape.
 */
#include "ProfileDialog.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace gui {
namespace {

// The design's client size for FitToContents, and the least heights of the top and bottom panels.
constexpr QSize kClientSize(306, 481);
constexpr int kTopPanelHeight = 91;
constexpr int kBottomPanelHeight = 41;
constexpr int kSideMargin = 10;
// The port shown before any profile's values replace it. The spin box accepts 0 to 65535, the top
// of the port range.
constexpr int kPortaPadrao = 3306;
constexpr int kPortaMaxima = 65535;

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

QFrame* Panel(QWidget* parent, const char* name) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(name);
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setFrameShadow(QFrame::Raised);
  return panel;
}

// Lays a panel out with contents beside an empty item of the least height, so that the panel
// is at least that high and otherwise as high as its contents need.
void SetPanelLayout(QFrame* panel, QLayout* contents, int leastHeight) {
  auto* strut = new QHBoxLayout(panel);
  strut->setContentsMargins(0, 0, 0, 0);
  strut->setSpacing(0);
  strut->addSpacerItem(new QSpacerItem(0, leastHeight, QSizePolicy::Fixed, QSizePolicy::Minimum));
  strut->addLayout(contents, 1);
}

QLabel* FieldLabel(const char* name, const char* caption, QWidget* parent) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(name);
  return label;
}

}  // namespace

ProfileDialog::ProfileDialog(session::RunContext& mainContext, WindowServices& services,
                             QWidget* parent)
    : QDialog(parent), boxesOver_(services.boxes, *this, BoxesOver::Hidden::OverIt) {
  setObjectName("ProfileDialog");
  setWindowTitle("Conexão");
  // A small tool window with a thin title bar and nothing but its close button.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  QFont font("Arial");
  font.setPointSize(8);
  setFont(font);

  auto* panels = new QVBoxLayout(this);
  panels->setContentsMargins(0, 0, 0, 0);
  panels->setSpacing(0);
  panels->addWidget(BuildTopPanel());
  panels->addWidget(BuildMiddlePanel(), 1);
  panels->addWidget(BuildBottomPanel());
  // Tab moves through the controls in Controls order: name, Salvar, Remover, the four fields,
  // Testar and OK.
  const std::vector<QWidget*> order = Controls();
  for (size_t i = 1; i < order.size(); ++i)
    setTabOrder(order[i - 1], order[i]);
  FitToContents(*this, leastSizes_, kClientSize);
  // Centred once, after the fit, so the final size is used.
  CentreOnScreen(*this);
  // The presenter gets the services' thread, boxes and work, and the main window's run context.
  presenter_.emplace(*this,
                     window::ProfilePresenter::Services{services.thread, boxesOver_, services.work},
                     mainContext);
  presenter_->Create();
  // Connected after Create, so values that Create puts into the fields raise neither NameChanged
  // nor the server field's modified mark.
  ConnectHandlers();
}

ProfileDialog::~ProfileDialog() = default;

QWidget* ProfileDialog::BuildTopPanel() {
  QFrame* panel = Panel(this, "TopPanel");
  // Created without a parent; SetPanelLayout nests it beside the strut, which keeps the panel at
  // least 91 pixels high.
  auto* layout = new QVBoxLayout;
  SetPanelLayout(panel, layout, kTopPanelHeight);
  layout->setContentsMargins(kSideMargin, 6, kSideMargin, 6);
  layout->setSpacing(4);
  QLabel* profileCaption = FieldLabel("profileCaption", "Selecione a conexão", panel);
  // Bold only: the rest follows the dialog's font.
  QFont bold;
  bold.setBold(true);
  profileCaption->setFont(bold);
  layout->addWidget(profileCaption);
  profileName_ = new QComboBox(panel);
  // Its text, typed or picked, is the profile name that the presenter reads through Name.
  profileName_->setObjectName("cxcbConnections");
  // A profile can be picked or a new name typed.
  profileName_->setEditable(true);
  profileName_->setInsertPolicy(QComboBox::NoInsert);
  // The name typed is the name used: no completion turns a new name into an existing one.
  profileName_->setCompleter(nullptr);
  layout->addWidget(profileName_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  salvar_ = new QPushButton("&Salvar", panel);
  salvar_->setObjectName("cxbSalvar");
  remover_ = new QPushButton("&Remover", panel);
  remover_->setObjectName("cxbRemover");
  for (QPushButton* button : {salvar_, remover_}) {
    leastSizes_.push_back({button, QSize(90, 31)});
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  return panel;
}

QWidget* ProfileDialog::BuildMiddlePanel() {
  QFrame* panel = Panel(this, "MiddlePanel");
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(kSideMargin, 8, kSideMargin, 8);
  layout->setSpacing(2);
  const auto addField = [&](QLabel* label, QWidget* field) {
    // Eight pixels separate one field from the next label, with none above the first label.
    if (layout->count() > 0) layout->addSpacing(8);
    layout->addWidget(label);
    layout->addWidget(field);
  };
  const auto lineEdit = [panel](const char* name) {
    auto* edit = new QLineEdit(panel);
    edit->setObjectName(name);
    return edit;
  };
  servidor_ = lineEdit("cxteHostname");
  addField(FieldLabel("servidorCaption", "IP ou Nome do servidor", panel), servidor_);
  bancoDados_ = lineEdit("cxteDatabaseName");
  addField(FieldLabel("bancoDadosCaption", "Nome do banco de dados", panel), bancoDados_);
  controleBancoDados_ = lineEdit("cxteControleDatabaseName");
  addField(FieldLabel("controleCaption", "Nome do banco controle", panel), controleBancoDados_);
  porta_ = new QSpinBox(panel);
  porta_->setObjectName("cxseServerPort");
  porta_->setRange(0, kPortaMaxima);
  porta_->setValue(kPortaPadrao);
  addField(FieldLabel("portaCaption", "Porta", panel), porta_);
  layout->addStretch(1);
  return panel;
}

QWidget* ProfileDialog::BuildBottomPanel() {
  QFrame* panel = Panel(this, "BottomPanel");
  auto* layout = new QHBoxLayout;
  SetPanelLayout(panel, layout, kBottomPanelHeight);
  layout->setContentsMargins(4, 4, 4, 4);
  testar_ = new QPushButton("&Testar conexão", panel);
  testar_->setObjectName("cxbTestar");
  leastSizes_.push_back({testar_, QSize(113, 33)});
  ok_ = new QPushButton("&OK", panel);
  ok_->setObjectName("cxbOK");
  leastSizes_.push_back({ok_, QSize(90, 33)});
  for (QPushButton* button : {testar_, ok_}) {
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Enter in a field presses nothing.
    button->setAutoDefault(false);
  }
  layout->addWidget(testar_);
  layout->addStretch(1);
  layout->addWidget(ok_);
  // The top panel's buttons were built earlier but follow the same rule here, so Enter presses
  // none of the four.
  salvar_->setAutoDefault(false);
  remover_->setAutoDefault(false);
  return panel;
}

void ProfileDialog::ConnectHandlers() {
  connect(profileName_, &QComboBox::currentTextChanged, this,
          [this] { presenter_->NameChanged(); });
  profileName_->installEventFilter(this);
  profileName_->lineEdit()->installEventFilter(this);
  // Any change, by the operator or by ShowValues' setText, marks the server field as modified.
  connect(servidor_, &QLineEdit::textChanged, this, [this] { servidor_->setModified(true); });
  servidor_->installEventFilter(this);
  connect(salvar_, &QPushButton::clicked, this, [this] { presenter_->Save(); });
  connect(testar_, &QPushButton::clicked, this, [this] { presenter_->Test(); });
  connect(remover_, &QPushButton::clicked, this, [this] { presenter_->Remove(); });
  connect(ok_, &QPushButton::clicked, this, [this] { presenter_->Ok(); });
}

void ProfileDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::FontChange && layout())
    FitToContents(*this, leastSizes_, kClientSize);
}

std::vector<QWidget*> ProfileDialog::Controls() const {
  // The index order shared by Enabled, SetEnabled and the tab chain.
  return {profileName_,        salvar_, remover_, servidor_, bancoDados_,
          controleBancoDados_, porta_,  testar_,  ok_};
}

std::vector<bool> ProfileDialog::Enabled() const {
  std::vector<bool> enabled;
  for (const QWidget* control : Controls())
    enabled.push_back(control->isEnabled());
  return enabled;
}

void ProfileDialog::SetEnabled(const std::vector<bool>& enabled) {
  const std::vector<QWidget*> controls = Controls();
  // Stops at the shorter of controls and flags, so a short vector leaves the remaining controls as
  // they are.
  for (size_t i = 0; i < controls.size() && i < enabled.size(); ++i)
    controls[i]->setEnabled(enabled[i]);
}

void ProfileDialog::ShowNames(const std::vector<std::string>& names, int selected) {
  // Blocked so that refilling and selecting does not call NameChanged.
  const QSignalBlocker blocker(profileName_);
  profileName_->clear();
  for (const std::string& name : names)
    profileName_->addItem(Q(name));
  profileName_->setCurrentIndex(selected);
}

std::string ProfileDialog::Name() const {
  // The combo's current text; for a typed name this is the edit text, not an item.
  return profileName_->currentText().toStdString();
}

void ProfileDialog::ShowValues(const app::ProfileValues& values) {
  servidor_->setText(Q(values.servidor));
  bancoDados_->setText(Q(values.bancoDados));
  controleBancoDados_->setText(Q(values.controleBancoDados));
  // The spin box clamps into 0..65535: a stored port of 70000 shows as 65535, and Values then
  // returns 65535.
  porta_->setValue(values.porta);
}

app::ProfileValues ProfileDialog::Values() const {
  app::ProfileValues values;
  values.servidor = servidor_->text().toStdString();
  values.porta = porta_->value();
  values.bancoDados = bancoDados_->text().toStdString();
  values.controleBancoDados = controleBancoDados_->text().toStdString();
  return values;
}

void ProfileDialog::Accept() {
  accept();
}

void ProfileDialog::TestEnded() {
  // Only re-emits the presenter's end of a test as TestFinished.
  emit TestFinished();
}

void ProfileDialog::reject() {
  // When the presenter's MayClose refuses, the dialog stays open and exec in the main window keeps
  // waiting.
  if (presenter_->MayClose()) QDialog::reject();
}

void ProfileDialog::keyPressEvent(QKeyEvent* event) {
  // Escape presses "&OK", and only while it can be pressed.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (ok_->isEnabled()) ok_->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool ProfileDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == servidor_ && event->type() == QEvent::FocusIn) {
    // Cleared on entry, so modified means a change made since the field last gained focus.
    servidor_->setModified(false);
  } else if (event->type() == QEvent::FocusOut &&
             (watched == profileName_ || watched == profileName_->lineEdit())) {
    // The line edit and the combo both lose the focus when it leaves; validate once, and only
    // when the operator moves on inside the dialog, not for the combo's own list popping up or
    // the window closing or losing the focus.
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    if (!profileName_->hasFocus() && reason != Qt::PopupFocusReason &&
        reason != Qt::ActiveWindowFocusReason)
      presenter_->NameLeft();
  }
  // The filter never consumes an event.
  return QDialog::eventFilter(watched, event);
}

}  // namespace gui
