#include <QApplication>
#include <string>
#include <vector>

#include "MainForm.h"
#include "api/ApiQuorvel.h"
#include "config/CustomConfig.h"
#include "log/LogQuorvel.h"
#include "platform/SystemPaths.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("Atualizador Quorvel");

  int status = 0;
  {
    gui::TMainForm form(platform::FolderOf(platform::ExecutablePath()));
    form.show();
    form.FormCreate(std::vector<std::string>(argv, argv + argc));
    status = QApplication::exec();
  }
  api::ApiQuorvel.reset();
  config::Config.reset();
  logging::TLogQuorvel::FechaLogAtualizacao();
  return status;
}
