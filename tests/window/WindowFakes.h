#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Boxes.h"
#include "MainView.h"
#include "ProfileView.h"
#include "WindowThread.h"

namespace windowtest {

// The window's thread, driven by the test: while onWindowThread is false the calls come from
// the worker, and what they post waits in posted until RunPosted.
class FakeThread final : public window::WindowThread {
 public:
  bool OnWindowThread() const override { return onWindowThread; }
  void Post(std::function<void()> call) override { posted.push_back(std::move(call)); }
  void Call(const std::function<void()>& call) override;
  void ProcessEvents() override { ++eventRounds; }
  void RunPosted();

  bool onWindowThread = true;
  std::vector<std::function<void()>> posted;
  int calls = 0;
  int eventRounds = 0;
};

// A worker whose work runs only when the test says, on the test's thread.
class FakeWorker final : public window::Worker {
 public:
  explicit FakeWorker(FakeThread& thread) : thread_(thread) {}
  bool Start(std::function<void()> work, std::function<void()> ended) override;
  bool Busy() const override { return static_cast<bool>(work_); }
  void WaitWithoutBlocking() override { Finish(); }
  // Runs the work as from the worker, then what it posted and its end on the window's thread.
  void Finish();
  int started = 0;

 private:
  FakeThread& thread_;
  std::function<void()> work_;
  std::function<void()> ended_;
};

// Records the boxes and answers them from a script: No once it has run out. react, when set,
// runs while a box is open (before it is answered).
class FakeBoxes final : public window::Boxes {
 public:
  bool Show(const window::Box& box) override;
  std::vector<std::string> Texts() const;

  std::vector<window::Box> shown;
  std::deque<bool> answers;
  std::function<void(const window::Box&)> react;
};

// A group of controls whose states the test sets and reads.
class FakeControls final : public window::ControlGroup {
 public:
  explicit FakeControls(size_t count) : enabled(count, true) {}
  std::vector<bool> Enabled() const override { return enabled; }
  void SetEnabled(const std::vector<bool>& states) override {
    enabled = states;
    ++changes;
  }
  std::vector<bool> enabled;
  int changes = 0;
};

// The main window as the presenter sees it.
class RecordingMainView final : public window::MainView {
 public:
  std::vector<bool> Enabled() const override { return controls; }
  void SetEnabled(const std::vector<bool>& states) override { controls = states; }
  void AppendLine(const std::string& line) override { lines.push_back(line); }
  void ClearLines() override { lines.clear(); }
  void ShowPercent(int value) override { percent = value; }
  void ShowProfiles(const std::vector<std::string>& names, const std::string& text) override {
    profiles = names;
    profileText = text;
  }
  std::string ProfileText() const override { return profileText; }
  bool ProfileListHasFocus() const override { return listHasFocus; }
  void ShowChoices(const session::UpdateChoices& shown) override { choices = shown; }
  void ShowDatabaseBox(bool enabled, const std::string& text) override {
    databaseBox = enabled;
    tip = text;
  }
  void SetSairEnabled(bool enabled) override { sair = enabled; }
  void ShowWait(const std::string& text) override { waitText = text; }
  void CloseWait() override { waitText.clear(); }
  void ShowCentred() override { shown = true; }
  void Close() override { ++closes; }
  void RunProfileDialog() override {
    if (inDialog) inDialog();
  }
  bool ProfileDialogOpen() const override { return false; }
  void CloseProfileDialog() override {}
  void Notify(Event event) override { events.push_back(event); }

  std::vector<bool> controls = std::vector<bool>(9, true);
  std::vector<std::string> lines;
  int percent = 0;
  std::vector<std::string> profiles;
  std::string profileText;
  bool listHasFocus = false;
  session::UpdateChoices choices;
  bool databaseBox = true;
  std::string tip;
  bool sair = true;
  std::string waitText;
  bool shown = false;
  int closes = 0;
  std::function<void()> inDialog;
  std::vector<Event> events;
};

// The profile dialog as its presenter sees it.
class RecordingProfileView final : public window::ProfileView {
 public:
  std::vector<bool> Enabled() const override { return controls; }
  void SetEnabled(const std::vector<bool>& states) override { controls = states; }
  void ShowNames(const std::vector<std::string>& shown, int chosen) override {
    names = shown;
    name = chosen < 0 ? std::string() : shown[chosen];
  }
  std::string Name() const override { return name; }
  void ShowValues(const app::ProfileValues& shown) override { values = shown; }
  app::ProfileValues Values() const override { return values; }
  void Accept() override { accepted = true; }
  void TestEnded() override { ++testsEnded; }

  std::vector<bool> controls = std::vector<bool>(9, true);
  std::vector<std::string> names;
  std::string name;
  app::ProfileValues values;
  bool accepted = false;
  int testsEnded = 0;
};

}  // namespace windowtest
