/*
 * Checks that MatchSwitch recognises each of five switches written with "-" or "/" in any case,
 * and only as the whole argument. It also checks that ApplySwitch sets only its own flag and that
 * each switch has its start-up line.
 */
#include <gtest/gtest.h>

#include "session/Switches.h"

namespace {

using session::Switch;

// A longer word, a double dash, a missing prefix, a lone dash, a path and a trailing blank each
// fail; their expected value is never read.
TEST(Switches, MatchInBothFormsAndAnyCase) {
  const struct {
    const char* argument;
    bool matches;
    Switch expected;
  } cases[] = {
      {"-ib", true, Switch::IgnorarBackup},
      {"/IB", true, Switch::IgnorarBackup},
      {"-Ib", true, Switch::IgnorarBackup},
      {"-p", true, Switch::Personalizacao},
      {"/P", true, Switch::Personalizacao},
      {"-iu", true, Switch::IgnorarUsuario},
      {"/LOG", true, Switch::SalvarLog},
      {"-log", true, Switch::SalvarLog},
      {"-db", true, Switch::IgnoraServerRemoto},
      {"/Db", true, Switch::IgnoraServerRemoto},
      {"-backup", false, Switch::IgnorarBackup},
      {"--log", false, Switch::IgnorarBackup},
      {"ib", false, Switch::IgnorarBackup},
      {"-", false, Switch::IgnorarBackup},
      {"", false, Switch::IgnorarBackup},
      {"/usr/bin/atualizador", false, Switch::IgnorarBackup},
      {"-ib ", false, Switch::IgnorarBackup},
  };
  for (const auto& c : cases) {
    // found is checked only when a match is reported.
    Switch found = Switch::SalvarLog;
    EXPECT_EQ(session::MatchSwitch(c.argument, found), c.matches) << c.argument;
    if (c.matches) {
      EXPECT_EQ(found, c.expected) << c.argument;
    }
  }
}

TEST(Switches, EachSwitchSetsItsOwnFieldAndHasItsLine) {
  const struct {
    Switch id;
    bool session::Switches::*field;
    const char* line;
  } cases[] = {
      {Switch::IgnorarBackup, &session::Switches::ignoreBackup, "* Ignorando Backup *"},
      {Switch::Personalizacao, &session::Switches::personalizationOnly,
       "* Apenas personalização *"},
      {Switch::IgnorarUsuario, &session::Switches::ignoreOtherStations,
       "* Ignorar usuário conectado *"},
      {Switch::SalvarLog, &session::Switches::saveLog, "* Salvando LOG *"},
      {Switch::IgnoraServerRemoto, &session::Switches::ignoreCentralServer,
       "* Ignorando bloqueio atualização DB *"},
  };
  for (const auto& c : cases) {
    session::Switches switches;
    session::ApplySwitch(c.id, switches);
    EXPECT_TRUE(switches.*c.field) << c.line;
    // Adding the five flags counts how many are set, and that count must be exactly one.
    const int on = switches.ignoreBackup + switches.personalizationOnly +
                   switches.ignoreOtherStations + switches.saveLog + switches.ignoreCentralServer;
    EXPECT_EQ(on, 1) << c.line;
    EXPECT_STREQ(session::SwitchStatusLine(c.id), c.line);
  }
}

}  // namespace
