/*
 * Checks how session::RunContext passes status text and partial percent to the interface, using a
 * RecordingUi that records lines, clears, percents and event rounds. It also checks that the
 * system path it is given always comes back with a trailing separator.
 */
#include <gtest/gtest.h>

#include "RecordingUi.h"
#include "TempDir.h"
#include "session/RunContext.h"

namespace {

using Strings = std::vector<std::string>;

TEST(RunContextStatus, MarkerClearsAnyOtherTextIsALine) {
  testsupport::TempDir dir;
  testsupport::RecordingUi ui;
  session::Session session;
  session::RunContext context{session, ui, dir.Path()};
  context.Status("a");
  context.Status("");
  EXPECT_EQ(ui.lines, (Strings{"a", ""}));
  // "{c}" and "{C}" both clear the recorded lines, so the marker's letter case does not matter,
  // but only the exact text counts: "{C} " with a trailing blank is an ordinary line.
  context.Status("{c}");
  EXPECT_TRUE(ui.lines.empty());
  context.Status("{C}");
  EXPECT_EQ(ui.clears, 2);
  context.Status("{C} ");
  EXPECT_EQ(ui.lines, (Strings{"{C} "}));
  context.SetPercentParcial(40);
  EXPECT_EQ(context.PercentParcial(), 40);
  EXPECT_EQ(ui.percents, (std::vector<int>{40}));
  // Every line and every percent lets the interface process what is pending.
  EXPECT_EQ(ui.eventRounds, 6);
}

TEST(RunContextStatus, PathAlwaysEndsWithASeparator) {
  testsupport::RecordingUi ui;
  session::Session session;
  // A path without a trailing slash gets one, and a path that already has one is returned
  // unchanged.
  EXPECT_EQ(session::RunContext(session, ui, "/opt/quorvel").PathSistema(), "/opt/quorvel/");
  EXPECT_EQ(session::RunContext(session, ui, "/opt/quorvel/").PathSistema(), "/opt/quorvel/");
}

}  // namespace
