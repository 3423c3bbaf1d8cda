#include "ProfileDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <exception>
#include <initializer_list>
#include <iterator>

#include "config/Config.h"
#include "text/Text.h"

namespace gui {
namespace {

constexpr int kClientWidth = 306;
constexpr int kClientHeight = 481;
constexpr int kTopPanelHeight = 91;
constexpr int kBottomPanelHeight = 41;
constexpr int kSideMargin = 10;
constexpr int kPortaPadrao = 3306;
constexpr int kPortaMaxima = 65535;
constexpr char kCaptionExcluir[] = "Excluir";

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// A box's text with this platform's line breaks.
QString BoxText(const std::string& s) {
  return Q(s).replace("\r\n", "\n");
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

ConexaoForm::ConexaoForm(session::RunContext& mainContext, QWidget* parent)
    : QDialog(parent),
      mainUi_(mainContext.Ui()),
      context_(mainContext.Session(), port_, mainContext.PathSistema(), mainContext.Processes(),
               mainContext.Windows()) {
  setObjectName("ConexaoForm");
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
  QWidget* const order[] = {cxcbConnections, cxbSalvar,        cxbRemover,
                            cxteHostname,    cxteDatabaseName, cxteControleDatabaseName,
                            cxseServerPort,  cxbTestar,        cxbOK};
  for (size_t i = 1; i < std::size(order); ++i)
    setTabOrder(order[i - 1], order[i]);
  FitToContents();
  CentreOnScreen();
  Guarded([this] { FormCreate(); });
  ConnectHandlers();
}

ConexaoForm::~ConexaoForm() {
  // The test's boxes need the dialog: it stays whole until the test has ended.
  worker_.WaitWithoutBlocking();
}

QWidget* ConexaoForm::BuildTopPanel() {
  QFrame* panel = Panel(this, "TopPanel");
  auto* layout = new QVBoxLayout;
  SetPanelLayout(panel, layout, kTopPanelHeight);
  layout->setContentsMargins(kSideMargin, 6, kSideMargin, 6);
  layout->setSpacing(4);
  QLabel* cxLabel6 = FieldLabel("cxLabel6", "Selecione a conexão", panel);
  // Bold only: the rest follows the dialog's font.
  QFont bold;
  bold.setBold(true);
  cxLabel6->setFont(bold);
  layout->addWidget(cxLabel6);
  cxcbConnections = new QComboBox(panel);
  cxcbConnections->setObjectName("cxcbConnections");
  // A profile can be picked or a new name typed.
  cxcbConnections->setEditable(true);
  cxcbConnections->setInsertPolicy(QComboBox::NoInsert);
  // The name typed is the name used: no completion turns a new name into an existing one.
  cxcbConnections->setCompleter(nullptr);
  layout->addWidget(cxcbConnections);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cxbSalvar = new QPushButton("&Salvar", panel);
  cxbSalvar->setObjectName("cxbSalvar");
  cxbRemover = new QPushButton("&Remover", panel);
  cxbRemover->setObjectName("cxbRemover");
  for (QPushButton* button : {cxbSalvar, cxbRemover}) {
    leastSizes_.push_back({button, QSize(90, 31)});
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  return panel;
}

QWidget* ConexaoForm::BuildMiddlePanel() {
  QFrame* panel = Panel(this, "MiddlePanel");
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(kSideMargin, 8, kSideMargin, 8);
  layout->setSpacing(2);
  const auto addField = [&](QLabel* label, QWidget* field) {
    if (layout->count() > 0) layout->addSpacing(8);
    layout->addWidget(label);
    layout->addWidget(field);
  };
  const auto lineEdit = [panel](const char* name) {
    auto* edit = new QLineEdit(panel);
    edit->setObjectName(name);
    return edit;
  };
  cxteHostname = lineEdit("cxteHostname");
  addField(FieldLabel("cxLabel1", "IP ou Nome do servidor", panel), cxteHostname);
  cxteDatabaseName = lineEdit("cxteDatabaseName");
  addField(FieldLabel("cxLabel2", "Nome do banco de dados", panel), cxteDatabaseName);
  cxteControleDatabaseName = lineEdit("cxteControleDatabaseName");
  addField(FieldLabel("cxLabel9", "Nome do banco controle", panel), cxteControleDatabaseName);
  cxseServerPort = new QSpinBox(panel);
  cxseServerPort->setObjectName("cxseServerPort");
  cxseServerPort->setRange(0, kPortaMaxima);
  cxseServerPort->setValue(kPortaPadrao);
  addField(FieldLabel("cxLabel5", "Porta", panel), cxseServerPort);
  layout->addStretch(1);
  return panel;
}

QWidget* ConexaoForm::BuildBottomPanel() {
  QFrame* panel = Panel(this, "BottomPanel");
  auto* layout = new QHBoxLayout;
  SetPanelLayout(panel, layout, kBottomPanelHeight);
  layout->setContentsMargins(4, 4, 4, 4);
  cxbTestar = new QPushButton("&Testar conexão", panel);
  cxbTestar->setObjectName("cxbTestar");
  leastSizes_.push_back({cxbTestar, QSize(113, 33)});
  cxbOK = new QPushButton("&OK", panel);
  cxbOK->setObjectName("cxbOK");
  leastSizes_.push_back({cxbOK, QSize(90, 33)});
  for (QPushButton* button : {cxbTestar, cxbOK}) {
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Enter in a field presses nothing.
    button->setAutoDefault(false);
  }
  layout->addWidget(cxbTestar);
  layout->addStretch(1);
  layout->addWidget(cxbOK);
  cxbSalvar->setAutoDefault(false);
  cxbRemover->setAutoDefault(false);
  return panel;
}

void ConexaoForm::ConnectHandlers() {
  connect(cxcbConnections, &QComboBox::currentTextChanged, this,
          [this] { Guarded([this] { cxcbConnectionsPropertiesChange(); }); });
  cxcbConnections->installEventFilter(this);
  cxcbConnections->lineEdit()->installEventFilter(this);
  connect(cxteHostname, &QLineEdit::textChanged, this,
          &ConexaoForm::cxteHostnamePropertiesEditValueChanged);
  cxteHostname->installEventFilter(this);
  connect(cxbSalvar, &QPushButton::clicked, this, &ConexaoForm::cxbSalvarClick);
  connect(cxbTestar, &QPushButton::clicked, this, &ConexaoForm::cxbTestarClick);
  connect(cxbRemover, &QPushButton::clicked, this, &ConexaoForm::cxbRemoverClick);
  connect(cxbOK, &QPushButton::clicked, this, &ConexaoForm::cxbOKClick);
  connect(&worker_, &RunWorker::Finished, this, &ConexaoForm::TestFinished);
}

void ConexaoForm::FitToContents() {
  // These sizes are the least: a control whose text needs more in this font gets it.
  for (const auto& [control, least] : leastSizes_)
    control->setMinimumSize(least.expandedTo(control->sizeHint()));
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  layout()->activate();
  setFixedSize(layout()->totalMinimumSize().expandedTo(QSize(kClientWidth, kClientHeight)));
}

void ConexaoForm::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::FontChange && layout()) FitToContents();
}

void ConexaoForm::CentreOnScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

template <typename Handler>
void ConexaoForm::Guarded(Handler handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    Error(error.what());
  }
}

std::string ConexaoForm::Conexao() const {
  return cxcbConnections->currentText().toStdString();
}

void ConexaoForm::FormCreate() {
  CarregaConexoes();
  CarregaDados();
}

void ConexaoForm::CarregaConexoes() {
  const QSignalBlocker blocker(cxcbConnections);
  cxcbConnections->clear();
  config::Config* config = context_.Session().Config();
  if (!config) return;
  const std::vector<std::string> names = config->Sistema().ConnectionNameList();
  const std::string remembered = config->Usuario().ConexaoSelecionada();
  int selected = -1;
  for (const std::string& name : names) {
    if (selected < 0 && text::SameText(name, remembered)) selected = cxcbConnections->count();
    cxcbConnections->addItem(Q(name));
  }
  cxcbConnections->setCurrentIndex(selected);
}

void ConexaoForm::CarregaDados() {
  const std::string conexao = Conexao();
  if (text::Trim(conexao).empty()) return;
  const app::ProfileValues values = editor_.CarregaDados(conexao);
  cxteHostname->setText(Q(values.servidor));
  cxteDatabaseName->setText(Q(values.bancoDados));
  cxteControleDatabaseName->setText(Q(values.controleBancoDados));
  cxseServerPort->setValue(values.porta);
}

bool ConexaoForm::SalvaDados() {
  app::ProfileValues values;
  values.servidor = cxteHostname->text().toStdString();
  values.porta = cxseServerPort->value();
  values.bancoDados = cxteDatabaseName->text().toStdString();
  values.controleBancoDados = cxteControleDatabaseName->text().toStdString();
  return editor_.SalvaDados(Conexao(), values);
}

void ConexaoForm::cxcbConnectionsPropertiesChange() {
  connectionsChanged_ = true;
  CarregaDados();
}

void ConexaoForm::cxcbConnectionsPropertiesValidate() {
  connectionsChanged_ = false;
  if (config::Config* config = context_.Session().Config()) {
    const std::string conexao = Conexao();
    config->Usuario().SetConexaoSelecionada(
        config->Sistema().FindConnection(conexao) ? conexao : std::string());
  }
  CarregaDados();
}

void ConexaoForm::cxteHostnamePropertiesEditValueChanged() {
  cxteHostname->setModified(true);
}

void ConexaoForm::cxbSalvarClick() {
  Guarded([this] { SalvaDados(); });
}

void ConexaoForm::cxbTestarClick() {
  if (Testing()) return;
  bool saved = false;
  Guarded([this, &saved] { saved = SalvaDados(); });
  // A name that is no profile's, or no configuration to write it into: nothing to test.
  if (!saved) return;
  SetControlsEnabled(false);
  testResult_.reset();
  worker_.Start([this, conexao = Conexao()] {
    try {
      testResult_ = editor_.TestaConexao(conexao);
    } catch (const std::exception& error) {
      context_.Ui().Error(error.what());
    }
  });
}

void ConexaoForm::TestFinished() {
  SetControlsEnabled(true);
  if (testResult_) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(),
                    BoxText(testResult_->BoxText()), QMessageBox::Ok, this);
    box.exec();
  }
  emit TestEnded();
}

void ConexaoForm::cxbRemoverClick() {
  Guarded([this] {
    if (!text::Trim(Conexao()).empty()) editor_.RemoveConexao(Conexao());
    CarregaConexoes();
    CarregaDados();
  });
}

void ConexaoForm::cxbOKClick() {
  Guarded([this] {
    config::Config* config = context_.Session().Config();
    if (config && !text::Trim(Conexao()).empty())
      config->Usuario().SetConexaoSelecionada(Conexao());
  });
  accept();
}

void ConexaoForm::SetControlsEnabled(bool enabled) {
  for (QWidget* control : std::initializer_list<QWidget*>{
           cxcbConnections, cxbSalvar, cxbRemover, cxteHostname, cxteDatabaseName,
           cxteControleDatabaseName, cxseServerPort, cxbTestar, cxbOK})
    control->setEnabled(enabled);
}

void ConexaoForm::reject() {
  if (Testing()) return;
  QDialog::reject();
}

void ConexaoForm::keyPressEvent(QKeyEvent* event) {
  // Escape presses "&OK", and only while it can be pressed.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (cxbOK->isEnabled()) cxbOK->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool ConexaoForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == cxteHostname && event->type() == QEvent::FocusIn) {
    cxteHostname->setModified(false);
  } else if (event->type() == QEvent::FocusOut &&
             (watched == cxcbConnections || watched == cxcbConnections->lineEdit())) {
    // The line edit and the combo both lose the focus when it leaves; validate once, and only
    // when the operator moves on inside the dialog, not for the combo's own list popping up or
    // the window closing or losing the focus.
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    if (!cxcbConnections->hasFocus() && reason != Qt::PopupFocusReason &&
        reason != Qt::ActiveWindowFocusReason && connectionsChanged_)
      Guarded([this] { cxcbConnectionsPropertiesValidate(); });
  }
  return QDialog::eventFilter(watched, event);
}

void ConexaoForm::AppendLine(const std::string& line) {
  mainUi_.AppendLine(line);
}

void ConexaoForm::ClearLines() {
  mainUi_.ClearLines();
}

void ConexaoForm::ShowPercent(int percent) {
  mainUi_.ShowPercent(percent);
}

void ConexaoForm::Warning(const std::string& text) {
  QMessageBox::warning(this, QApplication::applicationDisplayName(), BoxText(text),
                       QMessageBox::Ok);
}

bool ConexaoForm::Confirm(const std::string& text) {
  // The removal question carries a caption of its own.
  const QString caption =
      text == app::kExcluirConexao ? kCaptionExcluir : QApplication::applicationDisplayName();
  return QMessageBox::question(this, caption, BoxText(text), QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void ConexaoForm::Error(const std::string& text) {
  QMessageBox::critical(this, QApplication::applicationDisplayName(), BoxText(text),
                        QMessageBox::Ok);
}

bool ConexaoForm::RetryAfterError(const std::string& text, int) {
  // The operator is there to set it right.
  Error(text);
  return true;
}

void ConexaoForm::SetRunControlsEnabled(bool enabled) {
  mainUi_.SetRunControlsEnabled(enabled);
}

void ConexaoForm::ProcessEvents() {
  mainUi_.ProcessEvents();
}

void ConexaoForm::Terminate() {
  mainUi_.Terminate();
}

}  // namespace gui
