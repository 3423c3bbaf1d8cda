#include "GuiTestSupport.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>

namespace guitest {

BoxAnswerer::BoxAnswerer(QList<QMessageBox::StandardButton> answers)
    : answers_(std::move(answers)) {
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  timer_.start(10);
}

void BoxAnswerer::Poll() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (!box || answers_.isEmpty()) return;
  texts << box->text();
  titles << box->windowTitle();
  QStringList names;
  for (QAbstractButton* button : box->buttons())
    names << button->text().remove('&');
  buttons << names.join('/');
  QAbstractButton* chosen = box->button(answers_.takeFirst());
  if (chosen) {
    chosen->click();
  } else {
    box->reject();
  }
}

bool WaitUntil(const std::function<bool()>& done) {
  const QDeadlineTimer deadline(60'000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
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
    const QRect place(child->mapTo(&form, QPoint(0, 0)), child->size());
    EXPECT_TRUE(inside.contains(place)) << name;
    const QSize needed = child->minimumSizeHint();
    EXPECT_GE(child->width(), needed.width()) << name;
    EXPECT_GE(child->height(), needed.height()) << name;
  }
  for (const LeastSize& d : designed) {
    const auto* control = form.findChild<QWidget*>(d.name);
    ASSERT_NE(control, nullptr) << d.name;
    EXPECT_GE(control->width(), d.least.width()) << d.name;
    EXPECT_GE(control->height(), d.least.height()) << d.name;
  }
}

void ExpectNothingClipped(const QWidget& form) {
  ExpectNothingClipped(form, {873, 300},
                       {{"Image1", {199, 0}},
                        {"Memo1", {433, 0}},
                        {"cxcbBancoDados", {200, 0}},
                        {"cxbNovaConexao", {30, 28}},
                        {"cxbAtualizar", {75, 25}},
                        {"cxbSair", {75, 25}},
                        {"cxProgressBarParcial", {433, 21}}});
}

}  // namespace guitest
