#pragma once

#include <deque>
#include <string>
#include <vector>

#include "session/UiPort.h"

namespace testsupport {

// A user interface that records what the core shows and answers questions from a script.
class RecordingUi final : public session::UiPort {
 public:
  struct Box {
    enum class Kind { Warning, Confirm, Error, Retry } kind;
    std::string text;
  };

  void AppendLine(const std::string& line) override { lines.push_back(line); }
  void ClearLines() override {
    lines.clear();
    ++clears;
  }
  void ShowPercent(int percent) override { percents.push_back(percent); }
  void Warning(const std::string& text) override { boxes.push_back({Box::Kind::Warning, text}); }
  bool Confirm(const std::string& text) override;
  void Error(const std::string& text) override { boxes.push_back({Box::Kind::Error, text}); }
  // Tries again while retries last, then gives up.
  bool RetryAfterError(const std::string& text, int attempt) override;
  void SetRunControlsEnabled(bool enabled) override { controlStates.push_back(enabled); }
  void ProcessEvents() override { ++eventRounds; }

  // The texts of the boxes shown so far, in order.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const Box& box : boxes)
      texts.push_back(box.text);
    return texts;
  }
  void Terminate() override { terminated = true; }

  std::vector<std::string> lines;
  std::vector<int> percents;
  std::vector<Box> boxes;
  // Answers for the next questions, in order; No once they run out.
  std::deque<bool> answers;
  // How many times an in-use error may be retried before the step gives up.
  int retries = 0;
  // Every change of the run controls, in order.
  std::vector<bool> controlStates;
  int clears = 0;
  int eventRounds = 0;
  bool terminated = false;
};

}  // namespace testsupport
