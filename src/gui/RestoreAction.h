#pragma once

#include <QObject>
#include <string>

#include "MainPresenter.h"
#include "RestorePresenter.h"

class QBoxLayout;
class QPushButton;
class QWidget;

namespace gui {

// "Restaurar backup...": a button at the left of the main window's bottom bar. It asks for a
// backup folder (starting at the backup of the databases as they were before an update left
// half-done, when the data database's journal names one, else in the backup root) and hands it
// to the restore's presenter, which restores it into the profile of the list on the window's
// worker. The window owns it; the button is the last of the window's run controls.
class RestoreAction final : public QObject {
  Q_OBJECT

 public:
  // Puts the button at the start of bar, a layout of window.
  RestoreAction(window::MainPresenter& main, QWidget& window, QBoxLayout& bar);

  QPushButton* Button() const { return button_; }
  // Restores folder into the profile on the worker, as after picking the folder; false when
  // nothing started (no start-up yet, no profile, the window busy).
  bool Start(const std::string& folder) { return presenter_.Start(folder); }

 signals:
  // On the window's thread, after everything the restore handed to it.
  void Finished(bool restored);

 private:
  void Clicked();

  window::MainPresenter& main_;
  QWidget& window_;
  QPushButton* button_ = nullptr;
  window::RestorePresenter presenter_;
};

}  // namespace gui
