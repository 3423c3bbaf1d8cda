/*
 * Tests window::BackgroundWork over a fake thread and worker whose queued work runs only when the
 * test calls Finish. Start disables every control of the given set and queues the work. If the
 * work returns true, each control goes back to its earlier state before the end callback runs; if
 * it returns false, the controls stay off. While the work is busy, a second Start returns false
 * and touches nothing.
 */
#include <gtest/gtest.h>

#include "BackgroundWork.h"
#include "WindowFakes.h"

namespace {

using windowtest::FakeControls;
using windowtest::FakeThread;
using windowtest::FakeWorker;

TEST(BackgroundWorkTest, TheControlsAreOffWhileTheWorkRunsAndComeBackAsTheyWereWhenItSaysSo) {
  const std::vector<bool> before = {true, false, true, true};
  for (const bool restore : {true, false}) {
    FakeThread thread;
    FakeWorker worker(thread);
    window::BackgroundWork work(worker);
    FakeControls controls(before.size());
    controls.enabled = before;
    std::vector<bool> atTheEnd;
    ASSERT_TRUE(work.Start(
        &controls, [restore] { return restore; }, [&] { atTheEnd = controls.enabled; }));
    EXPECT_TRUE(work.Busy());
    EXPECT_EQ(controls.enabled, std::vector<bool>(before.size(), false)) << restore;
    worker.Finish();
    EXPECT_FALSE(work.Busy());
    const std::vector<bool> expected = restore ? before : std::vector<bool>(before.size(), false);
    EXPECT_EQ(controls.enabled, expected) << restore;
    // The end is told once the controls are back.
    EXPECT_EQ(atTheEnd, expected) << restore;
  }
}

TEST(BackgroundWorkTest, ASecondTaskStartsNothingWhileTheFirstRuns) {
  FakeThread thread;
  FakeWorker worker(thread);
  window::BackgroundWork work(worker);
  FakeControls first(2);
  FakeControls second(3);
  int ran = 0;
  int ended = 0;
  ASSERT_TRUE(work.Start(
      &first, [&] { return ++ran, true; }, [&] { ++ended; }));
  EXPECT_FALSE(work.Start(
      &second, [&] { return ran += 10, true; }, [&] { ended += 10; }));
  // changes counts writes to the second set, so zero means its controls were never disabled.
  EXPECT_EQ(second.changes, 0);
  worker.Finish();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(ended, 1);
  // The second task's lambdas never ran: ran and ended would have grown by ten.
  EXPECT_EQ(first.enabled, std::vector<bool>(2, true));
  // Without controls the work runs all the same.
  ASSERT_TRUE(work.Start(
      nullptr, [&] { return ++ran, true; }, [&] { ++ended; }));
  worker.Finish();
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(ended, 2);
}

}  // namespace
