#pragma once

#include <optional>
#include <string>

#include "BackgroundWork.h"
#include "ProfileView.h"
#include "WindowPort.h"
#include "app/ProfileEditor.h"
#include "session/RunContext.h"

namespace window {

// Hands what the profile dialog's steps write to the main window's port.
class PortOutput final : public Output {
 public:
  explicit PortOutput(session::UiPort& port) : port_(port) {}
  void AppendLine(const std::string& line) override { port_.AppendLine(line); }
  void ClearLines() override { port_.ClearLines(); }
  void ShowPercent(int percent) override { port_.ShowPercent(percent); }
  void SetRunControlsEnabled(bool enabled) override { port_.SetRunControlsEnabled(enabled); }
  void ProcessEvents() override { port_.ProcessEvents(); }
  void Terminate() override { port_.Terminate(); }

 private:
  session::UiPort& port_;
};

// The connection profile dialog's behaviour: picks, creates, tests and removes the profiles of
// the configuration file and chooses the one remembered for this user. Everything it changes
// is written at once; it keeps nothing between openings. The connection test runs on the
// window's worker, the dialog's controls disabled meanwhile; the boxes of the dialog and of
// the test go over the dialog, the lines to the main window.
class ProfilePresenter {
 public:
  struct Services {
    WindowThread& thread;
    // Boxes over the dialog.
    Boxes& boxes;
    BackgroundWork& work;
  };
  // The main window's context gives the session, the installation folder and the window's
  // port; it, the services and the view must outlive the presenter.
  ProfilePresenter(ProfileView& view, Services services, session::RunContext& mainContext);
  // The test's boxes need the dialog: it stays whole until the test has ended.
  ~ProfilePresenter();

  // Whether a connection test is under way.
  bool Testing() const { return testing_; }

  // The dialog opens: the profiles, the remembered one chosen, and its values.
  void Create();
  // The combo's text changed.
  void NameChanged();
  // The focus moved on from the combo inside the dialog: validated when its text changed.
  void NameLeft();
  void Validate();
  void Save();
  // Saves, then starts the test; its box comes when it has ended.
  void Test();
  void Remove();
  void Ok();
  // Closing by the title bar saves nothing; not while a test runs.
  bool MayClose() const { return !testing_; }

 private:
  void CarregaConexoes();
  void CarregaDados();
  bool SalvaDados();
  void TestFinished();
  // Runs a handler; an error escaping it is shown as the application shows errors.
  template <typename Handler>
  void Guarded(Handler handler);

  ProfileView& view_;
  Boxes& boxes_;
  BackgroundWork& work_;
  PortOutput output_;
  WindowPort port_;
  session::RunContext context_;
  app::ProfileEditor editor_{context_};
  bool testing_ = false;
  // Written by the test on the worker, read once it has ended; empty when it raised.
  std::optional<app::ConnectionTestResult> testResult_;
  // Whether the operator changed the combo's text since its last validation.
  bool changed_ = false;
};

}  // namespace window
