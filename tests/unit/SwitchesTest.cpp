#include <gtest/gtest.h>

#include "app/Switches.h"

namespace {

using app::Switch;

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
    Switch found = Switch::SalvarLog;
    EXPECT_EQ(app::MatchSwitch(c.argument, found), c.matches) << c.argument;
    if (c.matches) {
      EXPECT_EQ(found, c.expected) << c.argument;
    }
  }
}

TEST(Switches, EachSwitchSetsItsOwnFieldAndHasItsLine) {
  const struct {
    Switch id;
    bool app::Switches::*field;
    const char* line;
  } cases[] = {
      {Switch::IgnorarBackup, &app::Switches::FIgnorarBackup, "* Ignorando Backup *"},
      {Switch::Personalizacao, &app::Switches::FPersonalizacao, "* Apenas personalização *"},
      {Switch::IgnorarUsuario, &app::Switches::FIgnorarUsuario, "* Ignorar usuário conectado *"},
      {Switch::SalvarLog, &app::Switches::FLogAtualizacao, "* Salvando LOG *"},
      {Switch::IgnoraServerRemoto, &app::Switches::FIgnoraServerRemoto,
       "* Ignorando bloqueio atualização DB *"},
  };
  for (const auto& c : cases) {
    app::Switches switches;
    app::ApplySwitch(c.id, switches);
    EXPECT_TRUE(switches.*c.field) << c.line;
    const int on = switches.FIgnorarBackup + switches.FPersonalizacao + switches.FIgnorarUsuario +
                   switches.FLogAtualizacao + switches.FIgnoraServerRemoto;
    EXPECT_EQ(on, 1) << c.line;
    EXPECT_STREQ(app::SwitchStatusLine(c.id), c.line);
  }
}

}  // namespace
