/*
 * Implements the console side of the session's interface: status lines go to out, while warnings,
 * errors, questions and a redrawn progress bar go to err. Every message first erases a bar left on
 * err, so its text never runs on after the last drawn percentage.
 */
#include "ConsoleUi.h"

#include <algorithm>
#include <thread>

namespace cli {
namespace {

// A box's text on one line: line breaks become blanks.
std::string OneLine(std::string text) {
  // Each CRLF becomes a single blank before lone CR and LF are replaced, so "a\r\nb\nc" gives "a b
  // c" rather than two blanks after "a".
  for (size_t pos = text.find("\r\n"); pos != std::string::npos; pos = text.find("\r\n", pos)) {
    text.replace(pos, 2, " ");
  }
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace

ConsoleUi::ConsoleUi(std::ostream& out, std::ostream& err, bool answerYes, bool drawProgress,
                     std::chrono::milliseconds retryPause, int retries)
    : out_(out),
      err_(err),
      answerYes_(answerYes),
      drawProgress_(drawProgress),
      retryPause_(retryPause),
      retries_(retries) {}

void ConsoleUi::AppendLine(const std::string& line) {
  ClearProgress();
  out_ << line << '\n';
  out_.flush();
}

void ConsoleUi::ShowPercent(int percent) {
  if (!drawProgress_) return;
  const int clamped = std::clamp(percent, 0, 100);
  constexpr int kWidth = 40;
  // With 37, filled is 37*40/100 = 14: fourteen '#' and 26 blanks; the leading '\r' draws the bar
  // over its previous drawing on the same line.
  const int filled = clamped * kWidth / 100;
  err_ << '\r' << '[' << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] "
       << clamped << '%';
  err_.flush();
  progressShown_ = true;
}

void ConsoleUi::Warning(const std::string& text) {
  ClearProgress();
  err_ << "aviso: " << OneLine(text) << '\n';
}

bool ConsoleUi::Confirm(const std::string& text) {
  ClearProgress();
  // The answer is echoed after the question as if typed, so the output shows what was chosen.
  err_ << "pergunta: " << OneLine(text) << " [s/N] " << (answerYes_ ? 's' : 'n') << '\n';
  return answerYes_;
}

void ConsoleUi::Error(const std::string& text) {
  ClearProgress();
  err_ << "erro: " << OneLine(text) << '\n';
}

bool ConsoleUi::RetryAfterError(const std::string& text, int attempt) {
  Error(text);
  // With the default five retries, attempt 5 still pauses and returns true, and attempt 6 returns
  // false; the error is printed either way.
  if (attempt > retries_) return false;
  std::this_thread::sleep_for(retryPause_);
  return true;
}

void ConsoleUi::ClearProgress() {
  if (!progressShown_) return;
  // Returns to the start of the line and erases it, so the next text begins on an empty line.
  err_ << "\r\033[K";
  progressShown_ = false;
}

}  // namespace cli
