#include <QApplication>
#include <string>
#include <vector>

#include "MainForm.h"
#include "platform/SystemPaths.h"
#include "session/Session.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("Atualizador Quorvel");

  session::Session session;
  gui::TMainForm form(session, platform::FolderOf(platform::ExecutablePath()));
  form.show();
  form.FormCreate(std::vector<std::string>(argv, argv + argc));
  return QApplication::exec();
}
