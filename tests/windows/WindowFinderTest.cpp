/*
 * Checks platform::WindowFinder against a real top-level window this test creates. The finder must
 * match the exact title, reject near misses, and stop finding the title once the window is
 * destroyed.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/WindowFinder.h"

namespace {

// A top-level window of this test program, destroyed when the object goes.
class OwnWindow {
 public:
  // A window of the predefined STATIC class needs no class registration and is never shown. A null
  // handle means creation failed, which the test checks.
  explicit OwnWindow(const wchar_t* title)
      : window_(::CreateWindowExW(0, L"STATIC", title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                  nullptr, ::GetModuleHandleW(nullptr), nullptr)) {}
  ~OwnWindow() {
    if (window_ != nullptr) ::DestroyWindow(window_);
  }
  OwnWindow(const OwnWindow&) = delete;
  OwnWindow& operator=(const OwnWindow&) = delete;

  HWND Get() const { return window_; }
  // Setting the handle to null after destroying it keeps the destructor from destroying the window
  // a second time.
  void Destroy() {
    EXPECT_TRUE(::DestroyWindow(window_));
    window_ = nullptr;
  }

 private:
  HWND window_;
};

TEST(WindowFinder, FindsATopLevelWindowByItsExactTitle) {
  OwnWindow window(L"Organização Ção — Quorvel.");
  // Under Wine a window needs a display (xvfb-run) from the start of the prefix's wineserver.
  ASSERT_NE(window.Get(), nullptr) << "no window could be made, error " << ::GetLastError();
  const platform::WindowFinder& finder = platform::WindowFinder::Default();
  EXPECT_TRUE(finder.TopLevelWindowExists("Organização Ção — Quorvel."));
  const struct {
    const char* title;
    const char* why;
  } misses[] = {{"organização ção — quorvel.", "another case"},
                {"Organização ÇÃO — Quorvel.", "another case of accented letters"},
                {"Organizacao Cao — Quorvel.", "without the accents"},
                {"Organização Ção", "a part of the title"},
                {"Organização Ção — Quorvel. ", "a trailing blank"}};
  // Each miss differs from the real title in only one way. Together they require an exact,
  // whole-title match that is sensitive to case and accents.
  for (const auto& miss : misses)
    EXPECT_FALSE(finder.TopLevelWindowExists(miss.title)) << miss.why;
  window.Destroy();
  EXPECT_FALSE(finder.TopLevelWindowExists("Organização Ção — Quorvel."));
}

}  // namespace
