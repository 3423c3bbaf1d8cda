#pragma once

#include <string>
#include <vector>

#include "ControlGroup.h"
#include "session/RunContext.h"

namespace window {

// What the main window's presenter needs of the window that draws it. The run controls, as a
// group, are the eight that could start a second run, change the profile or open the profile
// dialog ("&Atualizar", the five check boxes, the profile list, the new-profile button), then
// the restore button.
class MainView : public ControlGroup {
 public:
  enum class Event { StartupEnded, RunEnded, EndRequested };

  virtual void AppendLine(const std::string& line) = 0;
  virtual void ClearLines() = 0;
  virtual void ShowPercent(int percent) = 0;

  // The profile list: its names and its text (selecting the name it matches, if any).
  virtual void ShowProfiles(const std::vector<std::string>& names, const std::string& text) = 0;
  virtual std::string ProfileText() const = 0;
  virtual bool ProfileListHasFocus() const = 0;
  virtual void ShowChoices(const session::UpdateChoices& choices) = 0;
  // The database box, and the tip that says why it is greyed (empty when it is not).
  virtual void ShowDatabaseBox(bool enabled, const std::string& tip) = 0;
  virtual void SetSairEnabled(bool enabled) = 0;

  virtual void ShowWait(const std::string& text) = 0;
  virtual void CloseWait() = 0;
  virtual void ShowCentred() = 0;
  // Closes the window as the operator does (the presenter is asked again).
  virtual void Close() = 0;
  // The profile dialog, modal: returns once it has closed.
  virtual void RunProfileDialog() = 0;
  virtual bool ProfileDialogOpen() const = 0;
  virtual void CloseProfileDialog() = 0;

  virtual void Notify(Event event) = 0;
};

}  // namespace window
