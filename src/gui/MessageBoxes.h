#pragma once

#include <QMessageBox>
#include <functional>

#include "Boxes.h"

class QWidget;

namespace gui {

// The program's one way to show a message box: the program's name as the caption unless the
// box has its own, the text's "\r\n" as line breaks, modal over a window (the screen's middle
// without one).
class MessageBoxes {
 public:
  // Answers a box instead of the operator (tests); the box is built but not run.
  using AnswerHook = std::function<QMessageBox::StandardButton(QMessageBox& box)>;

  // True when the operator pressed OK or Yes.
  bool Show(QWidget* parent, const window::Box& box);
  void SetAnswerHook(AnswerHook hook) { hook_ = std::move(hook); }

 private:
  AnswerHook hook_;
};

// The boxes over one window.
class BoxesOver final : public window::Boxes {
 public:
  // A hidden main window (during the start-up) leaves its boxes to the middle of the screen.
  enum class Hidden { OverIt, OnTheScreen };
  BoxesOver(MessageBoxes& service, QWidget& owner, Hidden hidden)
      : service_(service), owner_(owner), hidden_(hidden) {}
  bool Show(const window::Box& box) override;

 private:
  MessageBoxes& service_;
  QWidget& owner_;
  Hidden hidden_;
};

}  // namespace gui
