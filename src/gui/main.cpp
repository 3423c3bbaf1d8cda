#include <QApplication>
#include <QIcon>
#include <string>
#include <vector>

#include "MainForm.h"
#include "Translations.h"
#include "platform/SystemPaths.h"
#include "session/Session.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("Atualizador Quorvel");
  QApplication::setApplicationDisplayName("Atualizador Quorvel");
  QApplication::setWindowIcon(QIcon(":/atualizador.png"));
  // The window decides when the program ends: never while its worker still runs.
  QApplication::setQuitOnLastWindowClosed(false);
  const auto qtTexts = gui::InstallQtTranslations();

  session::Session session;
  gui::TMainForm form(session, platform::FolderOf(platform::ExecutablePath()));
  // Queued: a request made before the event loop runs waits for it.
  QObject::connect(&form, &gui::TMainForm::EndRequested, &application, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  form.FormCreate(std::vector<std::string>(argv, argv + argc));
  return QApplication::exec();
}
