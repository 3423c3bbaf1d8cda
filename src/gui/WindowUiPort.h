#pragma once

#include <QObject>
#include <string>

#include "session/UiPort.h"

namespace gui {

// The UI port the core's steps see while they run on a worker thread. Every call is handed to
// the window's thread: lines, clearing, the percent and the controls' state are queued (in
// order), message boxes block the worker until the operator has answered them. On the window's
// own thread every call goes straight through.
class WindowUiPort final : public QObject, public session::UiPort {
  Q_OBJECT

 public:
  // The window implements the port on its own thread; it must outlive this object, which lives
  // on the window's thread.
  explicit WindowUiPort(session::UiPort& window, QObject* parent = nullptr);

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
  bool OnWindowThread() const;
  // Runs call on the window's thread; the worker goes on at once.
  template <typename Call>
  void Queue(Call call);
  // Runs call on the window's thread and returns its answer once it has run.
  template <typename Call>
  auto Ask(Call call);

  session::UiPort& window_;
};

}  // namespace gui
