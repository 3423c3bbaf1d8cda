#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "RunWorker.h"
#include "WindowUiPort.h"
#include "app/ProfileList.h"
#include "session/RunContext.h"
#include "session/UiPort.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace files {
class UpdaterReplacement;
}

namespace gui {

class ConexaoForm;
class WaitWindow;

// The updater's one window: the profile list and the check boxes in the middle, the message
// list and the partial progress on the right. The start-up and every run work on a worker
// thread and reach the window through its UI port; on its own thread the window shows what
// the port hands it.
class MainWindow final : public QWidget, public session::UiPort {
  Q_OBJECT

 public:
  // The session must outlive the window.
  // A new updater found by the self-update takes this program's place through the swap script.
  MainWindow(session::Session& session, const std::string& pathSistema);
  // ... or through replacement.
  MainWindow(session::Session& session, const std::string& pathSistema,
             std::unique_ptr<files::UpdaterReplacement> replacement);
  ~MainWindow() override;

  // The start-up, on the worker, under the wait window: switches, configuration, self-update,
  // profile list and the check boxes' start states. The window shows itself when it has ended,
  // unless the program is to end (EndRequested).
  void FormCreate(const std::vector<std::string>& arguments);
  // "&Atualizar": the update run on the worker; nothing while the worker is busy.
  void cxbAtualizarClick();
  bool Busy() const { return worker_.Busy(); }
  // The new-profile button: the profile dialog, modal, then the profile list filled again;
  // nothing while the start-up or a run is under way.
  void cxbNovaConexaoClick();
  // The data module's periodic connection check, on this thread.
  QTimer& ConnectionCheck() { return connectionCheck_; }
  WaitWindow* WaitForm() const { return waitForm_.get(); }
  session::RunContext& Context() { return context_; }
  // The eight controls that could start a second run, change the profile or open the profile
  // dialog, in the order the run disables them.
  std::array<QWidget*, 8> RunControls() const;

  // UiPort, on the window's thread.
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

  // The controls, named as the operator's manual names them.
  QLabel* cxlVersao = nullptr;
  QComboBox* cxcbBancoDados = nullptr;
  QPushButton* cxbNovaConexao = nullptr;
  QCheckBox* cxcbAtualizaBancoDados = nullptr;
  QCheckBox* cxcbAtualizaPrograma = nullptr;
  QCheckBox* cxcbAtualizaPDV = nullptr;
  QCheckBox* cxcbSchemasNFe = nullptr;
  QCheckBox* cxcbSchemasNFSe = nullptr;
  QPushButton* cxbAtualizar = nullptr;
  QPushButton* cxbSair = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QProgressBar* cxProgressBarParcial = nullptr;

 signals:
  // The start-up has ended (the window is shown unless the program is to end).
  void StartupEnded();
  // A run has ended and the window has shown all it handed over.
  void RunEnded();
  // The program is to end now: the window closed, a self-update or the wait window closed.
  void EndRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QWidget* BuildLeftColumn();
  QWidget* BuildMiddleColumn();
  QWidget* BuildRightColumn();
  void ConnectHandlers();
  // The design's size is the least; a larger font makes the window larger.
  void FitToContents();
  void CentreOnScreen();
  QWidget* BoxParent();
  void MostraAguarde(const QString& text);
  void FechaAguarde();
  void StartupFinished();
  void RunFinished();
  void ShowProfiles();
  void ShowChoices();
  void ShowDatabaseBoxRule(bool enabled);
  void cxcbBancoDadosPropertiesEditValueChanged(const QString& text);
  void cxcbBancoDadosExit();
  // The list filled again after the profile dialog: the remembered profile, else the chosen
  // one while it still exists.
  void CarregaListaConexoes();
  void CheckConnectionsTimer();

  WindowUiPort port_{*this};
  session::RunContext context_;
  app::ProfileList profiles_;
  std::unique_ptr<files::UpdaterReplacement> replacement_;
  RunWorker worker_;
  std::unique_ptr<WaitWindow> waitForm_;
  // The profile dialog while it is open.
  QPointer<ConexaoForm> conexaoForm_;
  QTimer connectionCheck_;
  // Controls whose size the design gives, at least.
  std::vector<std::pair<QWidget*, QSize>> designSizes_;
  enum class Phase { Created, Starting, Ready, Running } phase_ = Phase::Created;
  // Written by the run on the worker, read once it has ended.
  bool restoreControls_ = false;
  // The run controls' states before a run, for a run that refuses to start or fails before
  // its closing lines.
  std::array<bool, 8> controlsBefore_{};
  bool terminateRequested_ = false;
  bool closeWhenIdle_ = false;
  bool ended_ = false;
};

}  // namespace gui
