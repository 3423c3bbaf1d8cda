/*
 * Checks platform::Convert on bad input, using the case tables from CharsetCases.h, and replays a
 * stored fuzz input that must become a single question mark when read as UTF-16LE.
 */
#include <gtest/gtest.h>

#include <string>

#include "CharsetCases.h"
#include "TempDir.h"
#include "platform/Charset.h"

namespace {

using platform::Convert;

TEST(Convert, InvalidInputCostsOneQuestionMarkAndNoMore) {
  for (const auto& c : testsupport::InvalidInputCases())
    EXPECT_EQ(Convert(c.input, c.from, "UTF-8"), c.expected) << c.what;
}

TEST(Convert, InvalidUtf8BecomesAQuestionMarkInTheTarget) {
  for (const auto& c : testsupport::Utf8ToTargetCases())
    EXPECT_EQ(Convert(c.input, "UTF-8", c.to), c.expected) << c.what;
}

TEST(Convert, FuzzReproducerGivesOneQuestionMark) {
  const std::string unit =
      testsupport::ReadFile(std::string(ATUALIZADOR_TEST_DATA) + "/reproducers/charset-1");
  EXPECT_EQ(Convert(unit, "UTF-16LE", "UTF-8"), "?");
}

}  // namespace
