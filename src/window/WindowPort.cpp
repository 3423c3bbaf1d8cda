/*
 * Carries a step's UI calls to the window's thread. Output calls run at once there, or are posted
 * in order from a worker. Boxes are shown directly, or through a blocking Call so the worker
 * receives the answer.
 */
#include "WindowPort.h"

#include <utility>

#include "app/ProfileEditor.h"

namespace window {

std::string CaptionOf(const std::string& question) {
  // Only the delete-profile question has a caption; every other question gets an empty one.
  return question == app::kExcluirConexao ? "Excluir" : std::string();
}

WindowPort::WindowPort(WindowThread& thread, Boxes& boxes, Output& output,
                       std::function<bool()> retryAllowed)
    : thread_(thread), boxes_(boxes), output_(output), retryAllowed_(std::move(retryAllowed)) {}

void WindowPort::Queue(std::function<void()> call) {
  if (thread_.OnWindowThread()) {
    call();
  } else {
    thread_.Post(std::move(call));
  }
}

bool WindowPort::Ask(const Box& box) {
  if (thread_.OnWindowThread()) return boxes_.Show(box);
  bool answer = false;
  // Capturing box and answer by reference works because Call returns only after the lambda has
  // run.
  thread_.Call([this, &box, &answer] { answer = boxes_.Show(box); });
  return answer;
}

void WindowPort::AppendLine(const std::string& line) {
  Queue([this, line] { output_.AppendLine(line); });
}

void WindowPort::ClearLines() {
  Queue([this] { output_.ClearLines(); });
}

void WindowPort::ShowPercent(int percent) {
  Queue([this, percent] { output_.ShowPercent(percent); });
}

void WindowPort::Warning(const std::string& text) {
  Ask({Box::Icon::Warning, Box::Buttons::Ok, text, {}});
}

bool WindowPort::Confirm(const std::string& text) {
  return Ask({Box::Icon::Question, Box::Buttons::YesNo, text, CaptionOf(text)});
}

void WindowPort::Error(const std::string& text) {
  Ask({Box::Icon::Error, Box::Buttons::Ok, text, {}});
}

// attempt is ignored: whether to retry comes from retryAllowed_ alone.
bool WindowPort::RetryAfterError(const std::string& text, int) {
  // The box comes back until what it names is set right, or the rule says to give up.
  Error(text);
  return retryAllowed_();
}

void WindowPort::SetRunControlsEnabled(bool enabled) {
  Queue([this, enabled] { output_.SetRunControlsEnabled(enabled); });
}

void WindowPort::ProcessEvents() {
  // Called from a worker, this does nothing.
  if (thread_.OnWindowThread()) output_.ProcessEvents();
}

void WindowPort::Terminate() {
  Queue([this] { output_.Terminate(); });
}

}  // namespace window
