#include "GuiTestSupport.h"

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

}  // namespace guitest
