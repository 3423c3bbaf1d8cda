#pragma once

#include <functional>
#include <string>

#include "MainPresenter.h"

namespace window {

inline constexpr char kEscolhaConexaoBackup[] =
    "Escolha a conexão cujas bases de dados o backup deve restaurar.";

// "Restaurar backup...": restores a backup folder into the profile of the main window's list,
// on the window's worker with its run controls disabled; the core asks the question that
// names the databases and the backup's date and writes its lines to the message list.
class RestorePresenter {
 public:
  // finished is told, on the window's thread, whether the databases were restored.
  RestorePresenter(MainPresenter& main, std::function<void(bool restored)> finished)
      : main_(main), finished_(std::move(finished)) {}

  // Whether the window's worker is busy: nothing can be restored now.
  bool Busy() const { return main_.Busy(); }
  // The profile of the list when it is one; empty otherwise, after a box that says why.
  std::string Profile();
  // Restores folder into the profile on the worker; false when nothing started (no start-up
  // yet, no profile, the window busy).
  bool Start(const std::string& folder);

 private:
  MainPresenter& main_;
  std::function<void(bool)> finished_;
  // Written by the restore on the worker, read once it has ended.
  bool restored_ = false;
};

}  // namespace window
