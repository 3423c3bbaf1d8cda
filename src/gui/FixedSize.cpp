/*
 * Sizes a window once from its layout and places it in the middle of the primary screen.
 * FitToContents should run after the layout is built, and CentreOnScreen after that, so the
 * centring uses the final size.
 */
#include "FixedSize.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace gui {

void FitToContents(QWidget& window, const LeastSizes& controls, QSize designed) {
  for (const auto& [control, least] : controls)
    control->setMinimumSize(least.expandedTo(control->sizeHint()));
  // Clearing the earlier limits lets a window that was already fixed be measured again by its
  // layout.
  window.setMinimumSize(0, 0);
  window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  window.layout()->activate();
  window.setFixedSize(window.layout()->totalMinimumSize().expandedTo(designed));
}

void CentreOnScreen(QWidget& window) {
  QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen the window stays where it is.
  if (!screen) return;
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}

}  // namespace gui
