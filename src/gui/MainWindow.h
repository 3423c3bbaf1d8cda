#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FixedSize.h"
#include "MainPresenter.h"
#include "MainView.h"
#include "WindowServices.h"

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

class ProfileDialog;
class RestoreAction;
class WaitWindow;

// The updater's one window: the profile list and the check boxes in the middle, the message
// list and the partial progress on the right. It draws what its presenter says and hands it
// the operator's events; the start-up and every run work on the worker.
class MainWindow final : public QWidget, public window::MainView {
  Q_OBJECT

 public:
  // The session must outlive the window.
  // A new updater found by the self-update takes this program's place through the swap script.
  MainWindow(session::Session& session, const std::string& pathSistema);
  // ... or through replacement.
  MainWindow(session::Session& session, const std::string& pathSistema,
             std::unique_ptr<files::UpdaterReplacement> replacement);
  ~MainWindow() override;

  // The start-up, on the worker, under the wait window. The window shows itself when it has
  // ended, unless the program is to end (EndRequested).
  void FormCreate(const std::vector<std::string>& arguments);
  // "&Atualizar": the update run on the worker; nothing while the worker is busy.
  void cxbAtualizarClick() { presenter_->AtualizarClicked(); }
  bool Busy() const { return presenter_->Busy(); }
  // The new-profile button: the profile dialog, modal, then the profile list filled again;
  // nothing while the start-up or a run is under way.
  void cxbNovaConexaoClick() { presenter_->NovaConexaoClicked(); }
  // The data module's periodic connection check, on this thread.
  QTimer& ConnectionCheck() { return connectionCheck_; }
  WaitWindow* WaitForm() const { return waitForm_.get(); }
  session::RunContext& Context() { return presenter_->Context(); }
  MessageBoxes& Boxes() { return services_.boxes; }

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

  // MainView.
  std::vector<bool> Enabled() const override;
  void SetEnabled(const std::vector<bool>& enabled) override;
  void AppendLine(const std::string& line) override;
  void ClearLines() override;
  void ShowPercent(int percent) override;
  void ShowProfiles(const std::vector<std::string>& names, const std::string& text) override;
  std::string ProfileText() const override;
  bool ProfileListHasFocus() const override;
  void ShowChoices(const session::UpdateChoices& choices) override;
  void ShowDatabaseBox(bool enabled, const std::string& tip) override;
  void SetSairEnabled(bool enabled) override;
  void ShowWait(const std::string& text) override;
  void CloseWait() override;
  void ShowCentred() override;
  void Close() override {
    if (!destroying_) close();
  }
  void RunProfileDialog() override;
  bool ProfileDialogOpen() const override { return !profileDialog_.isNull(); }
  void CloseProfileDialog() override;
  void Notify(Event event) override;

  // The run controls in the presenter's order (the restore button last).
  std::vector<QWidget*> RunControls() const;

  QLabel* version_ = nullptr;
  QComboBox* profileList_ = nullptr;
  QPushButton* newProfile_ = nullptr;
  QCheckBox* updateDatabases_ = nullptr;
  QCheckBox* updateProgram_ = nullptr;
  QCheckBox* updatePointOfSale_ = nullptr;
  QCheckBox* schemasNFe_ = nullptr;
  QCheckBox* schemasNFSe_ = nullptr;
  QPushButton* atualizar_ = nullptr;
  QPushButton* sair_ = nullptr;
  QPlainTextEdit* messages_ = nullptr;
  QProgressBar* partialProgress_ = nullptr;
  RestoreAction* restore_ = nullptr;

  WindowServices services_;
  BoxesOver boxesOver_{services_.boxes, *this, BoxesOver::Hidden::OnTheScreen};
  std::optional<window::MainPresenter> presenter_;
  std::unique_ptr<WaitWindow> waitForm_;
  // The profile dialog while it is open.
  QPointer<ProfileDialog> profileDialog_;
  QTimer connectionCheck_;
  LeastSizes leastSizes_;
  // Set while the window is destroyed: the presenter's last words go nowhere.
  bool destroying_ = false;
};

}  // namespace gui
