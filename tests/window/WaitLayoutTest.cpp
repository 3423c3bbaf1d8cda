/*
 * Checks the wait window's layout numbers: the client height is the larger of 60 and 21 per line
 * (3 lines give 63), and the frame's top leaves 100 rows below its last row.
 */
#include <gtest/gtest.h>

#include "WaitLayout.h"

namespace {

using window::WaitLayout;

TEST(WaitLayoutTest, TheClientHeightFollowsTheLinesAboveItsLeast) {
  const struct {
    int lines;
    int height;
  } cases[] = {{0, 60}, {1, 60}, {2, 60}, {3, 63}, {5, 105}, {12, 252}};
  for (const auto& c : cases)
    EXPECT_EQ(WaitLayout::ClientHeight(c.lines), c.height) << c.lines;
}

TEST(WaitLayoutTest, TheFrameEndsAHundredPixelsAboveTheScreensLastRow) {
  // A screen of 768 rows (last row 767) and a frame of 90.
  const int top = WaitLayout::FrameTop(767, 90);
  EXPECT_EQ(top, 578);
  EXPECT_EQ(767 - (top + 90 - 1), 100);
}

}  // namespace
