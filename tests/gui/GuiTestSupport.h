#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <initializer_list>
#include <ostream>

// Failed expectations show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace guitest {

// Answers the message boxes the window shows, in order, by pressing one button of each and
// keeping its text. A box that comes when no answer is left stays open.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(QList<QMessageBox::StandardButton> answers);

  QStringList texts;
  QStringList titles;
  // The buttons' texts of the boxes answered, joined by "/" ("Sim/Não").
  QStringList buttons;

 private:
  void Poll();

  QList<QMessageBox::StandardButton> answers_;
  QTimer timer_;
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
