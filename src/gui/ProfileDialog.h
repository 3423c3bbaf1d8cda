#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "RunWorker.h"
#include "WindowUiPort.h"
#include "app/ProfileEditor.h"
#include "session/RunContext.h"
#include "session/UiPort.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace gui {

// The connection profile dialog: picks, creates, tests and removes the profiles of the
// configuration file and chooses the one remembered for this user. Everything it changes is
// written at once; it keeps nothing between openings. The connection test runs on a worker
// thread, the dialog's controls disabled meanwhile; the boxes of the dialog and of the test go
// over the dialog.
class ConexaoForm final : public QDialog, public session::UiPort {
  Q_OBJECT

 public:
  // The main window's context gives the session, the installation folder and the window's
  // port; it must outlive the dialog. Runs the creation handler.
  explicit ConexaoForm(session::RunContext& mainContext, QWidget* parent = nullptr);
  ~ConexaoForm() override;

  // Whether a connection test is under way: the data module is then the worker's.
  bool Testing() const { return worker_.Busy(); }

  // The handlers, each run by its control.
  void FormCreate();
  void cxcbConnectionsPropertiesChange();
  void cxcbConnectionsPropertiesValidate();
  void cxteHostnamePropertiesEditValueChanged();
  void cxbSalvarClick();
  // Saves, then starts the test; its box comes when it has ended (TestEnded).
  void cxbTestarClick();
  void cxbRemoverClick();
  void cxbOKClick();

  // UiPort, on the dialog's thread: the boxes over the dialog, the rest to the main window.
  void AppendLine(const std::string& line) override;
  void ClearLines() override;
  void ShowPercent(int percent) override;
  void Warning(const std::string& text) override;
  bool Confirm(const std::string& text) override;
  void Error(const std::string& text) override;
  bool RetryAfterError(const std::string& text, int attempt) override;
  void SetRunControlsEnabled(bool enabled) override;
  void ProcessEvents() override;
  void Terminate() override;

  QComboBox* cxcbConnections = nullptr;
  QPushButton* cxbSalvar = nullptr;
  QPushButton* cxbRemover = nullptr;
  QLineEdit* cxteHostname = nullptr;
  QLineEdit* cxteDatabaseName = nullptr;
  QLineEdit* cxteControleDatabaseName = nullptr;
  QSpinBox* cxseServerPort = nullptr;
  QPushButton* cxbTestar = nullptr;
  QPushButton* cxbOK = nullptr;

 signals:
  // A connection test has ended and its box has been answered.
  void TestEnded();

 public slots:
  // Closing by the title bar saves nothing; not while a test runs.
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QWidget* BuildTopPanel();
  QWidget* BuildMiddlePanel();
  QWidget* BuildBottomPanel();
  void ConnectHandlers();
  void FitToContents();
  void CentreOnScreen();
  // The profile name of every action: the combo's text as it stands.
  std::string Conexao() const;
  void CarregaConexoes();
  void CarregaDados();
  bool SalvaDados();
  void TestFinished();
  void SetControlsEnabled(bool enabled);
  // Runs a handler; an error escaping it is shown as the application shows errors.
  template <typename Handler>
  void Guarded(Handler handler);

  session::UiPort& mainUi_;
  WindowUiPort port_{*this};
  session::RunContext context_;
  app::ProfileEditor editor_{context_};
  RunWorker worker_;
  // Written by the test on the worker, read once it has ended; empty when it raised.
  std::optional<app::ConnectionTestResult> testResult_;
  // Whether the operator changed the combo's text since its last validation.
  bool connectionsChanged_ = false;
  // Controls with a least size, grown to what their text needs.
  std::vector<std::pair<QWidget*, QSize>> leastSizes_;
};

}  // namespace gui
