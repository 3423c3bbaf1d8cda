#include <QApplication>
#include <QIcon>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "MainWindow.h"
#include "Translations.h"
#include "platform/SystemPaths.h"
#include "session/Session.h"
#include "session/Version.h"

int main(int argc, char** argv) {
  // Without a window or the network: a self-update asks a downloaded updater this before
  // putting it in place.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::cout << "atualizador " << session::kVersaoAtualizador << '\n';
    return std::cout ? 0 : 1;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName("Atualizador Quorvel");
  QApplication::setApplicationDisplayName("Atualizador Quorvel");
  QApplication::setWindowIcon(QIcon(":/atualizador.png"));
  // The window decides when the program ends: never while its worker still runs.
  QApplication::setQuitOnLastWindowClosed(false);
  const auto qtTexts = gui::InstallQtTranslations();

  session::Session session;
  gui::MainWindow form(session, platform::FolderOf(platform::ExecutablePath()));
  // Queued: a request made before the event loop runs waits for it.
  QObject::connect(&form, &gui::MainWindow::EndRequested, &application, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  form.FormCreate(std::vector<std::string>(argv, argv + argc));
  return QApplication::exec();
}
