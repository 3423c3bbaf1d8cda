#pragma once

#include <string>
#include <vector>

#include "ControlGroup.h"
#include "app/ProfileEditor.h"

namespace window {

// What the profile dialog's presenter needs of the dialog that draws it. Its controls, as a
// group, are all the dialog's fields and buttons.
class ProfileView : public ControlGroup {
 public:
  // The profile names, the one at selected chosen (-1: none, the text empty).
  virtual void ShowNames(const std::vector<std::string>& names, int selected) = 0;
  // The profile name of every action: the combo's text as it stands.
  virtual std::string Name() const = 0;
  virtual void ShowValues(const app::ProfileValues& values) = 0;
  virtual app::ProfileValues Values() const = 0;
  // Closes the dialog, accepted.
  virtual void Accept() = 0;
  // A connection test has ended and its box has been answered.
  virtual void TestEnded() = 0;
};

}  // namespace window
