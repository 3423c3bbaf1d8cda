/*
 * Checks the main window's profile on the window's thread, then hands the restore to
 * MainPresenter::StartTask, which runs it on the worker and calls finished_ back on the window's
 * thread.
 */
#include "RestorePresenter.h"

#include <exception>

#include "config/Config.h"
#include "dbupdate/Restore.h"

namespace window {

std::string RestorePresenter::Profile() {
  session::RunContext& context = main_.Context();
  config::Config* config = context.Session().Config();
  if (!config) {
    context.Ui().Error(kStartupIncomplete);
    return {};
  }
  const std::string conexao = main_.ProfileText();
  // An empty text or a name the configuration lacks gives a warning and an empty result.
  if (conexao.empty() || !config->Sistema().FindConnection(conexao)) {
    context.Ui().Warning(kEscolhaConexaoBackup);
    return {};
  }
  return conexao;
}

bool RestorePresenter::Start(const std::string& folder) {
  if (Busy()) return false;
  const std::string conexao = Profile();
  if (conexao.empty()) return false;
  // Reset first, so a restore that throws reports false.
  restored_ = false;
  return main_.StartTask(
      [this, folder, conexao] {
        session::RunContext& context = main_.Context();
        try {
          restored_ = dbupdate::Restore(context, conexao, folder);
        } catch (const std::exception& error) {
          context.Ui().Error(error.what());
        }
      },
      [this] { finished_(restored_); });
}

}  // namespace window
