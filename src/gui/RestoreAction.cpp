#include "RestoreAction.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QPushButton>
#include <QStyle>
#include <exception>

#include "MainWindow.h"
#include "config/Config.h"
#include "dbupdate/BackupFiles.h"
#include "dbupdate/Restore.h"
#include "dbupdate/UpdateJournal.h"

namespace gui {

RestoreAction::RestoreAction(MainWindow& form)
    : QObject(&form), form_(form), atualizar_(form.cxbAtualizar) {
  QWidget* bar = form.cxbAtualizar->parentWidget();
  button_ = new QPushButton(bar);
  button_->setObjectName("cxbRestaurarBackup");
  // The bar has room for an icon beside the design's two buttons, not for a caption.
  button_->setIcon(form.style()->standardIcon(QStyle::SP_DialogResetButton));
  button_->setToolTip("Restaurar backup...");
  button_->setAccessibleName("Restaurar backup...");
  // As large as its icon needs in the window's style, no more.
  button_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  if (auto* buttons = qobject_cast<QBoxLayout*>(bar->layout())) buttons->insertWidget(0, button_);
  connect(button_, &QPushButton::clicked, this, &RestoreAction::Clicked);
  connect(&worker_, &RunWorker::Finished, this, &RestoreAction::Ended);
  // Usable exactly when an update could be started.
  form.cxbAtualizar->installEventFilter(this);
  button_->setEnabled(form.cxbAtualizar->isEnabled());
  form.installEventFilter(this);
}

bool RestoreAction::eventFilter(QObject* watched, QEvent* event) {
  if (watched == atualizar_ && event->type() == QEvent::EnabledChange) {
    button_->setEnabled(atualizar_->isEnabled() && !worker_.Busy());
  } else if (watched == &form_ && event->type() == QEvent::Close && worker_.Busy()) {
    // The restore uses the window's context: the window goes only once it has stopped.
    event->ignore();
    closeWhenIdle_ = true;
    form_.Context().Stop().Request();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

std::string RestoreAction::Profile() {
  config::Config* config = form_.Context().Session().Config();
  if (!config) {
    form_.Error("A inicialização do atualizador não foi concluída; reinicie o programa.");
    return {};
  }
  const std::string conexao = form_.cxcbBancoDados->currentText().toStdString();
  if (conexao.empty() || !config->Sistema().FindConnection(conexao)) {
    form_.Warning("Escolha a conexão cujas bases de dados o backup deve restaurar.");
    return {};
  }
  return conexao;
}

void RestoreAction::Clicked() {
  if (form_.Busy() || worker_.Busy()) return;
  const std::string conexao = Profile();
  if (conexao.empty()) return;
  session::RunContext& context = form_.Context();
  // After an update left half-done, the backup of the databases as they were before it.
  std::string start = dbupdate::PreUpdateBackup(context, conexao);
  if (start.empty()) {
    start = dbupdate::BackupRoot(context.PathSistema(),
                                 context.Session().Config()->Sistema().PathBackup());
  }
  const QString folder = QFileDialog::getExistingDirectory(
      &form_, "Restaurar backup", QString::fromStdString(start), QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return;
  Start(folder.toStdString());
}

bool RestoreAction::Start(const std::string& folder) {
  if (form_.Busy() || worker_.Busy()) return false;
  const std::string conexao = Profile();
  if (conexao.empty()) return false;
  const auto controls = form_.RunControls();
  for (std::size_t i = 0; i < controls.size(); ++i) {
    controlsBefore_[i] = controls[i]->isEnabled();
    controls[i]->setEnabled(false);
  }
  button_->setEnabled(false);
  restored_ = false;
  form_.Context().Stop().Reset();
  return worker_.Start([this, folder, conexao] {
    session::RunContext& context = form_.Context();
    try {
      restored_ = dbupdate::Restore(context, conexao, folder);
    } catch (const std::exception& error) {
      context.Ui().Error(error.what());
    }
  });
}

void RestoreAction::Ended() {
  const auto controls = form_.RunControls();
  for (std::size_t i = 0; i < controls.size(); ++i)
    controls[i]->setEnabled(controlsBefore_[i]);
  button_->setEnabled(form_.cxbAtualizar->isEnabled());
  emit Finished(restored_);
  if (closeWhenIdle_) form_.close();
}

RestoreAction* AddRestoreAction(MainWindow& form) {
  return new RestoreAction(form);
}

}  // namespace gui
