/*
 * Implements the helpers the GUI tests share: a message-box answerer that hooks into the
 * MessageBoxes service, an event-pumping wait with a deadline, and layout checks on a form's
 * widgets. BoxAnswerer installs its hook on construction and removes it on destruction, and the
 * hook captures the answerer itself.
 */
#include "GuiTestSupport.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>

namespace guitest {

BoxAnswerer::BoxAnswerer(gui::MessageBoxes& service, QList<QMessageBox::StandardButton> answers)
    : service_(service), answers_(std::move(answers)) {
  service_.SetAnswerHook([this](QMessageBox& box) {
    // With no answer left, the box runs modally and stays open until something else closes it.
    if (answers_.isEmpty()) return static_cast<QMessageBox::StandardButton>(box.exec());
    texts << box.text();
    titles << box.windowTitle();
    QStringList names;
    for (QAbstractButton* button : box.buttons())
      names << button->text().remove('&');
    buttons << names.join('/');
    const QMessageBox::StandardButton chosen = answers_.takeFirst();
    // Each box consumes one answer, even when that button is not on the box; the box then gets
    // NoButton.
    return box.button(chosen) ? chosen : QMessageBox::NoButton;
  });
}

BoxAnswerer::~BoxAnswerer() {
  // Without this, the service would call a hook that points at a destroyed answerer.
  service_.SetAnswerHook(nullptr);
}

bool WaitUntil(const std::function<bool()>& done) {
  const QDeadlineTimer deadline(60'000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    // qWait keeps handling events during each 5 ms pause, so the window can progress between
    // checks.
    QTest::qWait(5);
  }
  return true;
}

void ExpectNothingClipped(const QWidget& form, QSize window,
                          std::initializer_list<LeastSize> designed) {
  EXPECT_GE(form.width(), window.width());
  EXPECT_GE(form.height(), window.height());
  const QRect inside = form.rect();
  for (const QWidget* child : form.findChildren<QWidget*>()) {
    // Qt's own parts of a control ("qt_spinbox_lineedit") are sized by the control.
    if (!child->isVisibleTo(&form) || child->objectName().isEmpty() ||
        child->objectName().startsWith("qt_"))
      continue;
    const std::string name = child->objectName().toStdString();
    // The child's top-left corner is mapped into form coordinates, so nested controls are checked
    // against the form's own rectangle.
    const QRect place(child->mapTo(&form, QPoint(0, 0)), child->size());
    EXPECT_TRUE(inside.contains(place)) << name;
    const QSize needed = child->minimumSizeHint();
    EXPECT_GE(child->width(), needed.width()) << name;
    EXPECT_GE(child->height(), needed.height()) << name;
  }
  for (const LeastSize& d : designed) {
    const auto* control = form.findChild<QWidget*>(d.name);
    // ASSERT ends the function here, so a missing control skips the checks of the entries after
    // it.
    ASSERT_NE(control, nullptr) << d.name;
    EXPECT_GE(control->width(), d.least.width()) << d.name;
    EXPECT_GE(control->height(), d.least.height()) << d.name;
  }
}

void ExpectNothingClipped(const QWidget& form) {
  // A least height of 0 makes that entry check only the width.
  ExpectNothingClipped(form, {873, 300},
                       {{"picture", {199, 0}},
                        {"messages", {433, 0}},
                        {"cxcbBancoDados", {200, 0}},
                        {"cxbNovaConexao", {30, 28}},
                        {"cxbAtualizar", {75, 25}},
                        {"cxbSair", {75, 25}},
                        {"cxProgressBarParcial", {433, 21}}});
}

}  // namespace guitest
