#pragma once

#include <string>

namespace db {

// The message boxes of the data module and its request to end the program. The data module
// sits below the user interface, so whoever creates it wires these to the interface it has.
class ConnectionPrompts {
 public:
  virtual ~ConnectionPrompts() = default;

  // A question with Yes and No; true for Yes.
  virtual bool Confirm(const std::string& text) = 0;
  // A warning with OK.
  virtual void Warning(const std::string& text) = 0;
  // An error with OK, for errors raised while the data module is created.
  virtual void Error(const std::string& text) = 0;
  // Asks the program to end in its orderly way once the current work returns.
  virtual void Terminate() = 0;
};

}  // namespace db
