#pragma once

#include <string>
#include <vector>

namespace platform {

// The terminal the command-line program writes to. While this object lives, a Windows console
// reads the program's output as UTF-8, and its previous code page comes back afterwards;
// terminals elsewhere take the program's bytes as they are.
class Console {
 public:
  Console();
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Whether standard error goes to a terminal, where progress may be redrawn in place.
  bool ErrorIsTerminal() const;

  // The program's arguments as UTF-8. Windows hands main its arguments in the ANSI code page,
  // which loses what that page lacks, so there they are read again from the wide command line.
  static std::vector<std::string> Arguments(int argc, char** argv);

 private:
  // Windows: the console's output code page before this object changed it; 0 when unchanged.
  unsigned int previousCodePage_ = 0;
};

}  // namespace platform
