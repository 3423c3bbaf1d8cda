#pragma once

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <ostream>

#include "MessageBoxes.h"

// Failed expectations show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace guitest {

// The control of window with that name; null, failing the test, when there is none.
template <typename Control = QWidget>
Control* Find(const QWidget& window, const char* name) {
  auto* control = window.findChild<Control*>(name);
  EXPECT_NE(control, nullptr) << name;
  return control;
}

// Answers the message boxes the program shows, in order, by choosing one button of each and
// keeping its text. A box that comes when no answer is left stays open.
class BoxAnswerer {
 public:
  BoxAnswerer(gui::MessageBoxes& service, QList<QMessageBox::StandardButton> answers);
  ~BoxAnswerer();
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;

  QStringList texts;
  QStringList titles;
  // The buttons' texts of the boxes answered, joined by "/" ("Sim/Não").
  QStringList buttons;

 private:
  gui::MessageBoxes& service_;
  QList<QMessageBox::StandardButton> answers_;
};

// Handles the window's events until done() holds; false when it did not within a minute, a
// limit only there so that a broken window fails instead of hanging the suite.
bool WaitUntil(const std::function<bool()>& done);

// The least size of a named control.
struct LeastSize {
  const char* name;
  QSize least;
};

// The design's sizes are the least a window gives (the window's own and its named controls');
// what a control needs for its text in the current font it gets, and every control lies inside
// the window.
void ExpectNothingClipped(const QWidget& form, QSize window, std::initializer_list<LeastSize>);
// The same for the main window.
void ExpectNothingClipped(const QWidget& form);

}  // namespace guitest
