#include <gtest/gtest.h>

#include "session/Versao.h"

namespace {

TEST(VersaoMenor, ComparesPlaceByPlace) {
  const struct {
    const char* a;
    const char* b;
    bool smaller;
  } cases[] = {
      {"1.2.0.56", "1.2.0.57", true},   {"1.2.0.56", "1.2.0.56", false},
      {"1.2.0.100", "1.2.0.99", false}, {"1.3.0.1", "1.2.0.56", true},
      {"2.0.0.0", "1.9.9.9", true},     {"1.2.5.0", "1.2.7.0", true},
      {"1.2.7.0", "1.2.7.0", false},    {"1.2.8.0", "1.2.7.0", false},
      {"1.2.7.0", "1.2.7.00", false},   {"1.2.7.9", "1.2.7.10", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(session::VersaoMenor(c.a, c.b), c.smaller) << c.a << " vs " << c.b;
  }
}

TEST(VersaoMenor, TextsOfAnotherFormRaise) {
  // Each text breaks the shape: a two-digit leading place, too few places, an empty last place,
  // letters, or a two-digit middle place.
  const char* bad[] = {"10.0.0.1", "", "1.2.7", "1.2.7.", "a.b.c.d", "1.2.7.x", "1.22.0.1"};
  for (const char* version : bad) {
    EXPECT_THROW(session::VersaoMenor(version, "1.2.0.0"), session::VersionConversionError)
        << version;
    EXPECT_THROW(session::VersaoMenor("1.2.0.0", version), session::VersionConversionError)
        << version;
  }
}

TEST(GetVersaoExe, HasTheFormTheComparisonReads) {
  // Comparing the executable's own version with itself must not raise, which proves it has the
  // form `VersaoMenor` accepts.
  EXPECT_FALSE(session::VersaoMenor(session::GetVersaoExe(), session::GetVersaoExe()));
}

}  // namespace
