/*
 * Tests how cli::ParseCommandLine reads --restore with its folder, --list-backups and
 * --rollback-updater. It checks the exact messages for a missing or empty folder and for pairs
 * that cannot go together, and checks that cli::UsageText names all three.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliOptions.h"

namespace {

using cli::ParseCommandLine;
using Strings = std::vector<std::string>;

// The folder is taken exactly as given. --list-backups and --rollback-updater each leave restore
// unset.
TEST(CliRestoreOptions, ReadTheFolderTheListingAndTheRollback) {
  const cli::ParseResult restore =
      ParseCommandLine({"prog", "--restore", "/b/202403051407", "--profile", "Loja", "--yes"});
  ASSERT_EQ(restore.error, "");
  EXPECT_EQ(restore.options.restore, "/b/202403051407");
  EXPECT_TRUE(restore.options.yes);
  EXPECT_FALSE(restore.options.rollbackUpdater);

  const cli::ParseResult list = ParseCommandLine({"prog", "--list-backups", "--profile", "Loja"});
  ASSERT_EQ(list.error, "");
  EXPECT_TRUE(list.options.listBackups);
  EXPECT_FALSE(list.options.restore.has_value());

  const cli::ParseResult rollback = ParseCommandLine({"prog", "--rollback-updater"});
  ASSERT_EQ(rollback.error, "");
  EXPECT_TRUE(rollback.options.rollbackUpdater);
  EXPECT_FALSE(rollback.options.restore.has_value());
}

// An empty string counts as a value, so it passes the "needs a value" check and fails later with
// its own message. Conflict messages name the pair in a fixed order, not in command-line order:
// "--rollback-updater --startup-only" reports "--startup-only e --rollback-updater".
TEST(CliRestoreOptions, UsageErrors) {
  const struct {
    Strings argv;
    const char* error;
  } cases[] = {
      {{"prog", "--restore"}, "a opção --restore precisa de um valor"},
      {{"prog", "--restore", ""}, "--restore precisa de uma pasta"},
      {{"prog", "--restore", "/b", "--rollback-updater"},
       "as opções --restore e --rollback-updater não combinam"},
      {{"prog", "--list-profiles", "--restore", "/b"},
       "as opções --list-profiles e --restore não combinam"},
      {{"prog", "--restore", "/b", "--list-backups"},
       "as opções --restore e --list-backups não combinam"},
      {{"prog", "--rollback-updater", "--startup-only"},
       "as opções --startup-only e --rollback-updater não combinam"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseCommandLine(c.argv).error, c.error) << c.argv.back();
  }
}

TEST(CliRestoreOptions, TheHelpNamesThem) {
  const std::string help = cli::UsageText();
  EXPECT_NE(help.find("--restore PASTA"), std::string::npos);
  EXPECT_NE(help.find("--rollback-updater"), std::string::npos);
  EXPECT_NE(help.find("--list-backups"), std::string::npos);
}

}  // namespace
