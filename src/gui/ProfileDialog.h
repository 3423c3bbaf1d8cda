#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "FixedSize.h"
#include "MessageBoxes.h"
#include "ProfilePresenter.h"
#include "ProfileView.h"
#include "WindowServices.h"
#include "session/RunContext.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace gui {

// The connection profile dialog ("Conexão"): draws what its presenter says and hands it the
// operator's events. Its boxes go over it; the connection test runs on the window's worker.
class ProfileDialog final : public QDialog, public window::ProfileView {
  Q_OBJECT

 public:
  // The main window's context gives the session, the installation folder and the window's
  // port; it and the services must outlive the dialog.
  ProfileDialog(session::RunContext& mainContext, WindowServices& services,
                QWidget* parent = nullptr);
  ~ProfileDialog() override;

  // Whether a connection test is under way.
  bool Testing() const { return presenter_->Testing(); }
  // Validates the profile name as leaving the combo does.
  void Validate() { presenter_->Validate(); }

 signals:
  // A connection test has ended and its box has been answered.
  void TestFinished();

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
  std::vector<QWidget*> Controls() const;

  // ProfileView.
  std::vector<bool> Enabled() const override;
  void SetEnabled(const std::vector<bool>& enabled) override;
  void ShowNames(const std::vector<std::string>& names, int selected) override;
  std::string Name() const override;
  void ShowValues(const app::ProfileValues& values) override;
  app::ProfileValues Values() const override;
  void Accept() override;
  void TestEnded() override;

  QComboBox* profileName_ = nullptr;
  QPushButton* salvar_ = nullptr;
  QPushButton* remover_ = nullptr;
  QLineEdit* servidor_ = nullptr;
  QLineEdit* bancoDados_ = nullptr;
  QLineEdit* controleBancoDados_ = nullptr;
  QSpinBox* porta_ = nullptr;
  QPushButton* testar_ = nullptr;
  QPushButton* ok_ = nullptr;
  LeastSizes leastSizes_;
  BoxesOver boxesOver_;
  std::optional<window::ProfilePresenter> presenter_;
};

}  // namespace gui
