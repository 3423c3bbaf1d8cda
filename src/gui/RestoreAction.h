#pragma once

#include <QObject>
#include <array>
#include <string>

#include "RunWorker.h"

class QPushButton;
class QWidget;

namespace gui {

class MainWindow;

// "Restaurar backup...": a button at the left of the main window's bottom bar. It asks for a
// backup folder (starting at the backup of the databases as they were before an update left
// half-done, when the data database's journal names one, else in the backup root) and restores it
// into the profile of the list on a worker of its own; the core asks the question that names the
// databases and the backup's date, and writes its lines to the message list. Meanwhile the window's
// run controls are disabled, and closing the window stops the restore and waits for it. The window
// owns it.
class RestoreAction final : public QObject {
  Q_OBJECT

 public:
  explicit RestoreAction(MainWindow& form);

  QPushButton* Button() const { return button_; }
  bool Busy() const { return worker_.Busy(); }
  // Restores folder into the profile on the worker, as after picking the folder; false when
  // nothing started (no start-up yet, no profile, the window or the action busy).
  bool Start(const std::string& folder);
  // Returns once a restore under way has ended (see RunWorker::WaitWithoutBlocking).
  void WaitWithoutBlocking() { worker_.WaitWithoutBlocking(); }

 signals:
  // On the window's thread, after everything the restore handed to it.
  void Finished(bool restored);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Clicked();
  void Ended();
  // The profile of the list when it is one; empty otherwise, after saying why.
  std::string Profile();

  MainWindow& form_;
  // The window's "&Atualizar", kept apart from the window: events still reach the filter while
  // the window's own part is already gone, so the filter compares without reading the window.
  QWidget* atualizar_ = nullptr;
  QPushButton* button_ = nullptr;
  RunWorker worker_;
  std::array<bool, 8> controlsBefore_{};
  // Written by the restore on the worker, read once it has ended.
  bool restored_ = false;
  bool closeWhenIdle_ = false;
};

// Puts the action in the window, which owns it.
RestoreAction* AddRestoreAction(MainWindow& form);

}  // namespace gui
