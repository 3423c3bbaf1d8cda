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

void ExpectNothingClipped(const QWidget& form) {
  EXPECT_GE(form.width(), 873);
  EXPECT_GE(form.height(), 300);
  const QRect window = form.rect();
  for (const QWidget* child : form.findChildren<QWidget*>()) {
    if (!child->isVisibleTo(&form) || child->objectName().isEmpty()) continue;
    const std::string name = child->objectName().toStdString();
    const QRect place(child->mapTo(&form, QPoint(0, 0)), child->size());
    EXPECT_TRUE(window.contains(place)) << name;
    const QSize needed = child->minimumSizeHint();
    EXPECT_GE(child->width(), needed.width()) << name;
    EXPECT_GE(child->height(), needed.height()) << name;
  }
  const struct {
    const char* name;
    QSize least;
  } designed[] = {{"Image1", {199, 0}},
                  {"Memo1", {433, 0}},
                  {"cxcbBancoDados", {200, 0}},
                  {"cxbNovaConexao", {30, 28}},
                  {"cxbAtualizar", {75, 25}},
                  {"cxbSair", {75, 25}},
                  {"cxProgressBarParcial", {433, 21}}};
  for (const auto& d : designed) {
    const auto* control = form.findChild<QWidget*>(d.name);
    ASSERT_NE(control, nullptr) << d.name;
    EXPECT_GE(control->width(), d.least.width()) << d.name;
    EXPECT_GE(control->height(), d.least.height()) << d.name;
  }
}

}  // namespace guitest
