#include <gtest/gtest.h>

#include <QApplication>

#include "Translations.h"

int main(int argc, char** argv) {
  // Widgets render off screen unless a test run asks for a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setApplicationDisplayName("Atualizador Quorvel");
  const auto qtTexts = gui::InstallQtTranslations();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
