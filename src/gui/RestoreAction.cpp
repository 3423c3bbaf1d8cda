#include "RestoreAction.h"

#include <QBoxLayout>
#include <QFileDialog>
#include <QPushButton>
#include <QStyle>

#include "config/Config.h"
#include "dbupdate/BackupFiles.h"
#include "dbupdate/UpdateJournal.h"

namespace gui {

RestoreAction::RestoreAction(window::MainPresenter& main, QWidget& window, QBoxLayout& bar)
    : QObject(&window),
      main_(main),
      window_(window),
      presenter_(main, [this](bool restored) { emit Finished(restored); }) {
  button_ = new QPushButton(bar.parentWidget());
  button_->setObjectName("cxbRestaurarBackup");
  // The bar has room for an icon beside the design's two buttons, not for a caption.
  button_->setIcon(window.style()->standardIcon(QStyle::SP_DialogResetButton));
  button_->setToolTip("Restaurar backup...");
  button_->setAccessibleName("Restaurar backup...");
  // As large as its icon needs in the window's style, no more.
  button_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  bar.insertWidget(0, button_);
  connect(button_, &QPushButton::clicked, this, &RestoreAction::Clicked);
}

void RestoreAction::Clicked() {
  if (presenter_.Busy()) return;
  const std::string conexao = presenter_.Profile();
  if (conexao.empty()) return;
  session::RunContext& context = main_.Context();
  // After an update left half-done, the backup of the databases as they were before it.
  std::string start = dbupdate::PreUpdateBackup(context, conexao);
  if (start.empty()) {
    start = dbupdate::BackupRoot(context.PathSistema(),
                                 context.Session().Config()->Sistema().PathBackup());
  }
  const QString folder = QFileDialog::getExistingDirectory(
      &window_, "Restaurar backup", QString::fromStdString(start), QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return;
  Start(folder.toStdString());
}

}  // namespace gui
