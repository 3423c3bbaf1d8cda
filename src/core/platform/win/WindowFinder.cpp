#include "platform/WindowFinder.h"

#include <string>

#include "platform/win/WideText.h"

namespace platform {
namespace {

struct Search {
  std::wstring title;
  bool found = false;
};

// Compares titles exactly, letter case included.
BOOL CALLBACK Compare(HWND window, LPARAM context) {
  auto& search = *reinterpret_cast<Search*>(context);
  const int length = ::GetWindowTextLengthW(window);
  // The length can only overstate the title; a differing one cannot match.
  if (length < static_cast<int>(search.title.size())) return TRUE;
  std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
  title.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
  search.found = title == search.title;
  return search.found ? FALSE : TRUE;
}

class Win32WindowFinder final : public WindowFinder {
 public:
  bool TopLevelWindowExists(const std::string& title) const override {
    Search search{win::Widen(title)};
    // Ends early (and "fails") when the window is found; an enumeration that could not run
    // finds nothing.
    static_cast<void>(::EnumWindows(&Compare, reinterpret_cast<LPARAM>(&search)));
    return search.found;
  }
};

}  // namespace

const WindowFinder& WindowFinder::Default() {
  static const Win32WindowFinder finder;
  return finder;
}

}  // namespace platform
