#include <gtest/gtest.h>

#include "CliOptions.h"

namespace {

using cli::ParseCommandLine;

TEST(CliOptions, ReadsOptionsAndKeepsSwitchesForTheStartup) {
  const cli::ParseResult r =
      ParseCommandLine({"prog", "--dir", "/x", "-log", "--profile", "-p", "--database", "--no-pdv",
                        "/IB", "--yes", "-backup", "--startup-only"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.dir, "/x");
  // An option's value is never taken for a switch.
  EXPECT_EQ(r.options.profile, "-p");
  EXPECT_EQ(r.options.database, true);
  EXPECT_EQ(r.options.pdv, false);
  EXPECT_FALSE(r.options.program.has_value());
  EXPECT_TRUE(r.options.yes);
  EXPECT_TRUE(r.options.startupOnly);
  EXPECT_EQ(r.options.startupArguments,
            (std::vector<std::string>{"prog", "-log", "/IB", "-backup"}));
}

TEST(CliOptions, TickAndUntickEveryBox) {
  const struct {
    const char* argument;
    std::optional<bool> cli::CliOptions::*box;
    bool value;
  } cases[] = {
      {"--program", &cli::CliOptions::program, true},
      {"--no-program", &cli::CliOptions::program, false},
      {"--pdv", &cli::CliOptions::pdv, true},
      {"--nfe", &cli::CliOptions::nfe, true},
      {"--no-nfe", &cli::CliOptions::nfe, false},
      {"--nfse", &cli::CliOptions::nfse, true},
      {"--no-nfse", &cli::CliOptions::nfse, false},
  };
  for (const auto& c : cases) {
    const cli::ParseResult r = ParseCommandLine({"prog", c.argument});
    ASSERT_EQ(r.error, "") << c.argument;
    EXPECT_EQ(r.options.*c.box, c.value) << c.argument;
  }
}

TEST(CliOptions, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"prog", "update"},
      {"prog", "--dir"},
      {"prog", "--profile"},
      {"prog", "--list-profiles", "extra"},
  };
  for (const auto& argv : cases) {
    EXPECT_NE(ParseCommandLine(argv).error, "") << argv.back();
  }
}

}  // namespace
