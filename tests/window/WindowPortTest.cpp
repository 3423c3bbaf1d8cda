/*
 * Tests the port between the worker and the window. Calls made off the window's thread are posted,
 * and reach the recording output only when the fake thread runs them, in their order. Calls made
 * on the window's thread go straight through. Boxes are shown through one synchronous Call, so the
 * worker gets its answer, and the answer to a retry box comes from the rule the port was built
 * with.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WindowFakes.h"
#include "WindowPort.h"
#include "app/ProfileEditor.h"

namespace {

using windowtest::FakeBoxes;
using windowtest::FakeThread;

// Records what reaches the window, and on which thread.
class RecordingOutput final : public window::Output {
 public:
  explicit RecordingOutput(const FakeThread& thread) : thread_(thread) {}
  void AppendLine(const std::string& line) override { Record("line " + line); }
  void ClearLines() override { Record("clear"); }
  void ShowPercent(int percent) override { Record("percent " + std::to_string(percent)); }
  void SetRunControlsEnabled(bool enabled) override {
    Record(enabled ? "controls on" : "controls off");
  }
  void ProcessEvents() override { Record("events"); }
  void Terminate() override { Record("terminate"); }

  std::vector<std::string> calls;
  bool offTheWindowThread = false;

 private:
  void Record(const std::string& call) {
    // This flag is sticky: a single call made off the window's thread marks the whole run.
    if (!thread_.onWindowThread) offTheWindowThread = true;
    calls.push_back(call);
  }
  const FakeThread& thread_;
};

class WindowPortTest : public ::testing::Test {
 protected:
  FakeThread thread;
  FakeBoxes boxes;
  RecordingOutput output{thread};
  bool retry = true;
  // The retry rule reads the fixture's retry field, so a test sets RetryAfterError's answer by
  // changing that field before the call.
  window::WindowPort port{thread, boxes, output, [this] { return retry; }};
};

TEST_F(WindowPortTest, TheWorkersOutputReachesTheWindowsThreadInOrder) {
  thread.onWindowThread = false;
  port.ClearLines();
  port.AppendLine("um");
  port.ShowPercent(40);
  port.SetRunControlsEnabled(false);
  port.AppendLine("dois");
  port.ProcessEvents();
  port.Terminate();
  // The worker goes on at once: nothing has reached the window yet.
  EXPECT_TRUE(output.calls.empty());
  thread.RunPosted();
  // ProcessEvents, called from the worker, is absent from this list, while on the window's thread
  // it is forwarded (see the next test).
  EXPECT_EQ(output.calls, (std::vector<std::string>{"clear", "line um", "percent 40",
                                                    "controls off", "line dois", "terminate"}));
  EXPECT_FALSE(output.offTheWindowThread);
}

TEST_F(WindowPortTest, OnTheWindowsThreadEveryCallGoesStraightThrough) {
  port.AppendLine("um");
  port.ProcessEvents();
  port.SetRunControlsEnabled(true);
  EXPECT_TRUE(thread.posted.empty());
  EXPECT_EQ(output.calls, (std::vector<std::string>{"line um", "events", "controls on"}));
}

TEST_F(WindowPortTest, BoxesFromTheWorkerWaitForTheirAnswerOnTheWindowsThread) {
  using Icon = window::Box::Icon;
  using Buttons = window::Box::Buttons;
  const struct {
    const char* text;
    std::function<bool(window::WindowPort&, const std::string&)> ask;
    Icon icon;
    Buttons buttons;
    const char* caption;
    bool answer;
  } cases[] = {
      {"aviso", [](auto& p, auto& t) { return p.Warning(t), true; }, Icon::Warning, Buttons::Ok, "",
       true},
      {"erro", [](auto& p, auto& t) { return p.Error(t), true; }, Icon::Error, Buttons::Ok, "",
       true},
      {"pergunta", [](auto& p, auto& t) { return p.Confirm(t); }, Icon::Question, Buttons::YesNo,
       "", true},
      {"pergunta", [](auto& p, auto& t) { return p.Confirm(t); }, Icon::Question, Buttons::YesNo,
       "", false},
      {app::kExcluirConexao, [](auto& p, auto& t) { return p.Confirm(t); }, Icon::Question,
       Buttons::YesNo, "Excluir", true},
  };
  for (const auto& c : cases) {
    boxes.shown.clear();
    boxes.answers = {c.answer};
    bool onWindowThread = false;
    // Records whether the box opened while the fake marked the window's thread, which Call sets
    // only for the length of the call.
    boxes.react = [&](const window::Box&) { onWindowThread = thread.onWindowThread; };
    thread.onWindowThread = false;
    const int calls = thread.calls;
    EXPECT_EQ(c.ask(port, c.text), c.answer) << c.text;
    // Exactly one Call, the synchronous path, must carry the box; a Post would leave the worker
    // without its answer.
    EXPECT_EQ(thread.calls, calls + 1) << c.text;
    EXPECT_TRUE(onWindowThread) << c.text;
    ASSERT_EQ(boxes.shown.size(), 1u) << c.text;
    EXPECT_EQ(boxes.shown[0].text, c.text);
    EXPECT_EQ(boxes.shown[0].icon, c.icon) << c.text;
    EXPECT_EQ(boxes.shown[0].buttons, c.buttons) << c.text;
    // Only the kExcluirConexao case expects a caption; every other text gets an empty one.
    EXPECT_EQ(boxes.shown[0].caption, c.caption) << c.text;
  }
}

TEST_F(WindowPortTest, AnErrorToSetRightComesBackWhileTheRuleAllows) {
  // Both answers of the rule are tried: the error box appears either way, and only the return
  // value follows the rule.
  for (const bool allowed : {true, false}) {
    retry = allowed;
    boxes.shown.clear();
    EXPECT_EQ(port.RetryAfterError("arquivo em uso", 3), allowed);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].icon, window::Box::Icon::Error);
    EXPECT_EQ(boxes.shown[0].text, "arquivo em uso");
  }
}

}  // namespace
