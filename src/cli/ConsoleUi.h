#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "session/UiPort.h"

namespace cli {

// The user interface of the command-line program: status lines on standard output, message
// boxes as one line on standard error, questions answered by the command line.
class ConsoleUi final : public session::UiPort {
 public:
  // drawProgress: draw the partial progress on err (only when it is a terminal).
  ConsoleUi(std::ostream& out, std::ostream& err, bool answerYes, bool drawProgress,
            std::chrono::milliseconds retryPause = std::chrono::seconds(3), int retries = 5);

  void AppendLine(const std::string& line) override;
  void ClearLines() override {}
  void ShowPercent(int percent) override;
  void Warning(const std::string& text) override;
  bool Confirm(const std::string& text) override;
  void Error(const std::string& text) override;
  // Nobody can act on the message: it is shown, and tried again a few times seconds apart.
  bool RetryAfterError(const std::string& text, int attempt) override;
  void SetRunControlsEnabled(bool) override {}
  void ProcessEvents() override {}
  // The program ends when its one run returns; there is no loop to leave earlier.
  void Terminate() override {}

 private:
  void ClearProgress();

  std::ostream& out_;
  std::ostream& err_;
  bool answerYes_;
  bool drawProgress_;
  std::chrono::milliseconds retryPause_;
  int retries_;
  bool progressShown_ = false;
};

}  // namespace cli
