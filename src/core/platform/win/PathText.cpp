#include "platform/PathText.h"

#include <limits>

#include "platform/win/WideText.h"

namespace platform {
namespace {

// Windows drops a name's trailing dots and blanks when it opens a file: "a.dll. " is "a.dll".
std::wstring AsOpened(std::string_view name) {
  std::wstring wide = win::Widen(name);
  wide.erase(wide.find_last_not_of(L". ") + 1);
  return wide;
}

}  // namespace

bool SameFileName(std::string_view a, std::string_view b) {
  const std::wstring wideA = AsOpened(a);
  const std::wstring wideB = AsOpened(b);
  constexpr std::size_t kLimit = std::numeric_limits<int>::max();
  if (wideA.size() > kLimit || wideB.size() > kLimit) return false;
  // The system's ordinal upper-casing, the rule NTFS compares names by; 0 is a failure.
  return ::CompareStringOrdinal(wideA.data(), static_cast<int>(wideA.size()), wideB.data(),
                                static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace platform
