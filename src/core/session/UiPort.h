#pragma once

#include <string>

namespace session {

// What the core needs of a user interface. The desktop window implements it with widgets,
// the command-line program with its standard streams, tests with a recording fake.
class UiPort {
 public:
  virtual ~UiPort() = default;

  // Appends one line to the message list (the text may be empty).
  virtual void AppendLine(const std::string& line) = 0;
  // Empties the message list.
  virtual void ClearLines() = 0;
  // Moves the partial progress bar (0 to 100).
  virtual void ShowPercent(int percent) = 0;

  // Message boxes: a warning with OK, a question with Yes and No, an error with OK.
  virtual void Warning(const std::string& text) = 0;
  virtual bool Confirm(const std::string& text) = 0;
  virtual void Error(const std::string& text) = 0;
  // An error box that asks the operator to set something right (close a file in use) before
  // the step tries again; attempt counts from 1. False gives up: an unattended interface
  // cannot wait for ever.
  virtual bool RetryAfterError(const std::string& text, int attempt) = 0;

  // Disables or enables again, in their order, the controls that could start a second run,
  // change the profile or open the profile dialog: "&Atualizar", the five check boxes, the
  // profile list and the new-profile button. Leaving the program stays possible.
  virtual void SetRunControlsEnabled(bool enabled) = 0;

  // Lets the interface handle what is pending (repaint, input) during long steps.
  virtual void ProcessEvents() = 0;
  // Asks the application to end once the current work returns.
  virtual void Terminate() = 0;
};

}  // namespace session
