#pragma once

#include <QTranslator>
#include <memory>

namespace gui {

// Installs Qt's own Brazilian Portuguese texts (the boxes' "Sim" and "Não", the context menus)
// from Qt's translations folder. Keep the result for as long as the texts are used; null when
// the translations are not installed, and Qt's texts stay English.
std::unique_ptr<QTranslator> InstallQtTranslations();

}  // namespace gui
