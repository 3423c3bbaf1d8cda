/*
 * Tests cli::ParseCommandLine, which takes an argv-like vector with the program name first and
 * returns a ParseResult whose error is empty on success and holds a message otherwise. The tests
 * cover plain options and yes/no boxes, the rule that an option needing a value refuses another
 * option as that value, and the profile operations with their required companions and forbidden
 * pairs. Words the parser does not own, such as one-dash switches and "/IB", are not read but kept
 * for the startup program.
 */
#include <gtest/gtest.h>

#include "CliOptions.h"

namespace {

using cli::ParseCommandLine;

// startupArguments keeps "prog" and the words the parser does not own, in their order ("-log",
// "/IB", "-backup"). Options and their values, such as "--dir /x" and "--profile -p", are left
// out.
TEST(CliOptions, ReadsOptionsAndKeepsSwitchesForTheStartup) {
  const cli::ParseResult r =
      ParseCommandLine({"prog", "--dir", "/x", "-log", "--profile", "-p", "--database", "--no-pdv",
                        "/IB", "--yes", "-backup", "--startup-only"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.dir, "/x");
  // An option's value is never taken for a switch.
  EXPECT_EQ(r.options.profile, "-p");
  // Without --save-profile, --database is a box set to true and takes no value; ProfileOperations
  // shows the other reading.
  EXPECT_EQ(r.options.database, true);
  EXPECT_EQ(r.options.pdv, false);
  // A box that is never named stays nullopt, which is kept apart from an explicit false.
  EXPECT_FALSE(r.options.program.has_value());
  EXPECT_TRUE(r.options.yes);
  EXPECT_TRUE(r.options.startupOnly);
  EXPECT_EQ(r.options.startupArguments,
            (std::vector<std::string>{"prog", "-log", "/IB", "-backup"}));
}

// A pointer to member lets one loop check every box: each argument, given alone after "prog", must
// parse cleanly and set its member. For example, "--no-nfe" must leave nfe holding false, not
// nullopt.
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

// Each line must give some error. The cases are a stray word, an option with no value after it, an
// extra word after --list-profiles, and an unknown "--" word. Option names are matched with case,
// so "--Yes" is unknown even next to a valid "--yes".
TEST(CliOptions, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"prog", "update"},
      {"prog", "--dir"},
      {"prog", "--profile"},
      {"prog", "--list-profiles", "extra"},
      // No switch starts with "--": a mistyped or newer option is refused, never ignored.
      {"prog", "--log"},
      {"prog", "--ib"},
      {"prog", "--databse"},
      {"prog", "--"},
      {"prog", "-ib", "--yes", "--Yes"},
  };
  for (const auto& argv : cases) {
    EXPECT_NE(ParseCommandLine(argv).error, "") << argv.back();
  }
  // The message for an unknown option quotes the word exactly as it was typed.
  EXPECT_EQ(ParseCommandLine({"prog", "--lgo"}).error, "opção desconhecida: --lgo");
}

// An option that takes a value never takes another option for it: the command line
// "--database --save-profile --yes" must not save "--yes" nor run an update.
TEST(CliOptions, AnOptionIsNeverTheValueOfAnother) {
  // These are the other options --save-profile needs, so each case below can fail only on the pair
  // under test.
  const std::vector<std::string> rest = {"--server", "h", "--port", "1", "--control-database", "c"};
  // The save's other options first, so that the arguments under test end the line.
  const auto with = [&rest](const std::vector<std::string>& last) {
    std::vector<std::string> argv = {"prog"};
    argv.insert(argv.end(), rest.begin(), rest.end());
    argv.insert(argv.end(), last.begin(), last.end());
    return argv;
  };
  // The message names the option that lacks a value and, when the next word starts with "--", that
  // word too. At the end of the line only the first half appears. The first offender from the left
  // is reported: with "--server --port --port 1" it is --server.
  const struct {
    std::vector<std::string> argv;
    const char* error;
  } cases[] = {
      {{"prog", "--database", "--save-profile", "--yes"},
       "a opção --database precisa de um valor, mas recebeu a opção --save-profile"},
      // Both orders of --database and --save-profile.
      {with({"--database", "--save-profile", "Loja"}),
       "a opção --database precisa de um valor, mas recebeu a opção --save-profile"},
      {with({"--save-profile", "Loja", "--database"}), "a opção --database precisa de um valor"},
      {with({"--save-profile", "--database", "shop"}),
       "a opção --save-profile precisa de um valor, mas recebeu a opção --database"},
      {{"prog", "--dir", "--yes"}, "a opção --dir precisa de um valor, mas recebeu a opção --yes"},
      {{"prog", "--profile", "--plan"},
       "a opção --profile precisa de um valor, mas recebeu a opção --plan"},
      {{"prog", "--save-profile", "Loja", "--server", "--port", "--port", "1", "--database", "d",
        "--control-database", "c"},
       "a opção --server precisa de um valor, mas recebeu a opção --port"},
      {{"prog", "--save-profile", "Loja", "--server", "h", "--port", "--database", "d",
        "--control-database", "c"},
       "a opção --port precisa de um valor, mas recebeu a opção --database"},
      {{"prog", "--save-profile", "Loja", "--server", "h", "--port", "1", "--database", "d",
        "--control-database", "--yes"},
       "a opção --control-database precisa de um valor, mas recebeu a opção --yes"},
      {{"prog", "--remove-profile", "--yes"},
       "a opção --remove-profile precisa de um valor, mas recebeu a opção --yes"},
      {{"prog", "--restore", "--rollback-updater"},
       "a opção --restore precisa de um valor, mas recebeu a opção --rollback-updater"},
      // Not an option this program knows, but no value either.
      {{"prog", "--dir", "--pasta"},
       "a opção --dir precisa de um valor, mas recebeu a opção --pasta"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseCommandLine(c.argv).error, c.error) << testing::PrintToString(c.argv);
  }
  // A value with one dash is a value.
  const cli::ParseResult dashed =
      ParseCommandLine(with({"--save-profile", "-Loja-", "--database", "-shop"}));
  ASSERT_EQ(dashed.error, "");
  EXPECT_EQ(dashed.options.saveProfile, "-Loja-");
  EXPECT_EQ(dashed.options.dataDatabase, "-shop");
}

TEST(CliOptions, ProfileOperations) {
  const cli::ParseResult test =
      ParseCommandLine({"prog", "--test-connection", "--profile", "Loja"});
  ASSERT_EQ(test.error, "");
  EXPECT_TRUE(test.options.testConnection);
  EXPECT_EQ(test.options.profile, "Loja");

  // With --save-profile, --database names the data database instead of ticking its box; the
  // options may come in any order.
  const cli::ParseResult save =
      ParseCommandLine({"prog", "--database", "shop", "--save-profile", "Nova Loja", "--server",
                        "10.0.0.5", "--port", "3307", "--control-database", "controle"});
  ASSERT_EQ(save.error, "");
  EXPECT_EQ(save.options.saveProfile, "Nova Loja");
  EXPECT_EQ(save.options.server, "10.0.0.5");
  EXPECT_EQ(save.options.port, 3307);
  EXPECT_EQ(save.options.dataDatabase, "shop");
  EXPECT_EQ(save.options.controlDatabase, "controle");
  // The box stays unset because "shop" went to dataDatabase.
  EXPECT_FALSE(save.options.database.has_value());

  const cli::ParseResult remove = ParseCommandLine({"prog", "--remove-profile", "Loja", "--yes"});
  ASSERT_EQ(remove.error, "");
  EXPECT_EQ(remove.options.removeProfile, "Loja");
  EXPECT_TRUE(remove.options.yes);
}

// Errors are matched as substrings. The port must be a whole integer in 1..65535, so "0", "65536",
// "33o6" (a letter o) and "-1" all get the range message. "-1" is first accepted as a value
// because it has one dash, and the range check refuses it afterwards.
TEST(CliOptions, ProfileOperationUsageErrors) {
  const std::vector<std::string> save = {"prog",    "--save-profile", "Loja", "--server",
                                         "host",    "--database",     "shop", "--control-database",
                                         "controle"};
  const auto with = [&save](std::vector<std::string> extra) {
    std::vector<std::string> argv = save;
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  };
  const struct {
    std::vector<std::string> argv;
    const char* error;  // a part of the message
  } cases[] = {
      {with({"--port", "0"}), "1 a 65535"},
      {with({"--port", "65536"}), "1 a 65535"},
      {with({"--port", "33o6"}), "1 a 65535"},
      {with({"--port", "-1"}), "1 a 65535"},
      {with({"--port"}), "precisa de um valor"},
      {save, "precisa de --server, --port"},
      {{"prog", "--save-profile", "  ", "--server", "h", "--port", "1", "--database", "d",
        "--control-database", "c"},
       "não pode ser vazio"},
      {{"prog", "--save-profile", " sistema", "--server", "h", "--port", "1", "--database", "d",
        "--control-database", "c"},
       "Sistema"},
      {{"prog", "--remove-profile", ""}, "não pode ser vazio"},
      {{"prog", "--remove-profile", "SISTEMA"}, "Sistema"},
      {{"prog", "--server", "h"}, "só valem com --save-profile"},
      {{"prog", "--port", "3306", "--startup-only"}, "só valem com --save-profile"},
      {{"prog", "--test-connection", "--remove-profile", "Loja"}, "não combinam"},
      {{"prog", "--list-profiles", "--test-connection"}, "não combinam"},
      {{"prog", "--save-profile"}, "precisa de um valor"},
  };
  for (const auto& c : cases) {
    const std::string error = ParseCommandLine(c.argv).error;
    EXPECT_NE(error.find(c.error), std::string::npos)
        << "error: \"" << error << "\" for " << testing::PrintToString(c.argv);
  }
  // The port's limits themselves are accepted.
  for (const char* port : {"1", "65535"}) {
    EXPECT_EQ(ParseCommandLine(with({"--port", port})).error, "") << port;
  }
}

}  // namespace
