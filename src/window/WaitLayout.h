#pragma once

#include <algorithm>

namespace window {

// The wait window's geometry, in pixels whatever the font: it is not scaled with the screen's
// resolution. Its width is fixed; its client height follows the lines of its text.
struct WaitLayout {
  static constexpr int kWidth = 500;
  static constexpr int kLineHeight = 21;
  static constexpr int kLeastClientHeight = 60;
  static constexpr int kGapAboveScreenBottom = 100;
  static constexpr int kFontPixels = 16;

  static constexpr int ClientHeight(int lines) {
    return std::max(lines * kLineHeight, kLeastClientHeight);
  }
  // The frame's top for a frame of that height on a screen whose last row is screenBottom.
  static constexpr int FrameTop(int screenBottom, int frameHeight) {
    return screenBottom + 1 - frameHeight - kGapAboveScreenBottom;
  }
};

}  // namespace window
