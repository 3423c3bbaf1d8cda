#pragma once

#include <functional>
#include <string>

#include "Boxes.h"
#include "WindowThread.h"
#include "session/UiPort.h"

namespace window {

// Where a window shows what the steps hand it besides boxes: the main window's message list,
// partial bar and run controls.
class Output {
 public:
  virtual ~Output() = default;
  virtual void AppendLine(const std::string& line) = 0;
  virtual void ClearLines() = 0;
  virtual void ShowPercent(int percent) = 0;
  virtual void SetRunControlsEnabled(bool enabled) = 0;
  virtual void ProcessEvents() = 0;
  virtual void Terminate() = 0;
};

// The UI port of a window, for the steps on the window's thread and on the worker alike. A call
// from the worker is handed to the window's thread: lines, percent, controls and the end
// request queued in order, boxes blocking the worker until they are answered.
class WindowPort final : public session::UiPort {
 public:
  // retryAllowed tells, after an error box of RetryAfterError, whether the step tries again.
  // All must outlive the port.
  WindowPort(WindowThread& thread, Boxes& boxes, Output& output,
             std::function<bool()> retryAllowed);

  void AppendLine(const std::string& line) override;
  void ClearLines() override;
  void ShowPercent(int percent) override;
  void Warning(const std::string& text) override;
  bool Confirm(const std::string& text) override;
  void Error(const std::string& text) override;
  bool RetryAfterError(const std::string& text, int attempt) override;
  void SetRunControlsEnabled(bool enabled) override;
  // The window's thread handles its own events; a worker has none to handle.
  void ProcessEvents() override;
  void Terminate() override;

 private:
  void Queue(std::function<void()> call);
  bool Ask(const Box& box);

  WindowThread& thread_;
  Boxes& boxes_;
  Output& output_;
  std::function<bool()> retryAllowed_;
};

// The questions that carry a caption of their own.
std::string CaptionOf(const std::string& question);

}  // namespace window
