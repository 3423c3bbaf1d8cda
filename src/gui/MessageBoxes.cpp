/*
 * Builds and runs the program's message boxes, taking the caption, icon and buttons from a
 * window::Box. It also decides whether a box sits over its owner window.
 */
#include "MessageBoxes.h"

#include <QApplication>

namespace gui {

bool MessageBoxes::Show(QWidget* parent, const window::Box& box) {
  const QString caption = box.caption.empty() ? QApplication::applicationDisplayName()
                                              : QString::fromStdString(box.caption);
  const QString text = QString::fromStdString(box.text).replace("\r\n", "\n");
  // Warning and Error map to their icons; any other icon shows as a question.
  const QMessageBox::Icon icon = box.icon == window::Box::Icon::Warning ? QMessageBox::Warning
                                 : box.icon == window::Box::Icon::Error ? QMessageBox::Critical
                                                                        : QMessageBox::Question;
  const QMessageBox::StandardButtons buttons = box.buttons == window::Box::Buttons::YesNo
                                                   ? QMessageBox::Yes | QMessageBox::No
                                                   : QMessageBox::Ok;
  QMessageBox shown(icon, caption, text, buttons, parent);
  // With an answer hook set, the hook answers in place of exec.
  const int answer = hook_ ? hook_(shown) : shown.exec();
  return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
}

bool BoxesOver::Show(const window::Box& box) {
  // A visible owner always parents the box; a hidden owner parents it only when set to OverIt.
  const bool over = owner_.isVisible() || hidden_ == Hidden::OverIt;
  return service_.Show(over ? &owner_ : nullptr, box);
}

}  // namespace gui
