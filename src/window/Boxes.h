#pragma once

#include <string>

namespace window {

// A message box as the presenters ask for it. Texts break lines as "\r\n"; the box service
// shows them with the toolkit's own line breaks.
struct Box {
  enum class Icon { Warning, Question, Error } icon;
  enum class Buttons { Ok, YesNo } buttons;
  std::string text;
  // Empty: the program's name.
  std::string caption;
};

// Shows message boxes over one window (or the screen), modal.
class Boxes {
 public:
  virtual ~Boxes() = default;
  // True when the operator pressed OK or Yes.
  virtual bool Show(const Box& box) = 0;
};

}  // namespace window
