/*
 * Recognises the start-up switches on the command line and turns each into a flag of Switches. It
 * also supplies the status line written for each switch. Matching and status lines both read one
 * table, so a new switch needs a row there and a case in ApplySwitch.
 */
#include "session/Switches.h"

#include <array>

#include "text/Text.h"

namespace session {
namespace {

struct SwitchRow {
  Switch id;
  const char* name;  // without its "-" or "/"
  const char* statusLine;
};

// In the order in which an argument is tried against them.
constexpr std::array<SwitchRow, 5> kSwitches{{
    {Switch::IgnorarBackup, "ib", "* Ignorando Backup *"},
    {Switch::Personalizacao, "p", "* Apenas personalização *"},
    {Switch::IgnorarUsuario, "iu", "* Ignorar usuário conectado *"},
    {Switch::SalvarLog, "log", "* Salvando LOG *"},
    {Switch::IgnoraServerRemoto, "db", "* Ignorando bloqueio atualização DB *"},
}};

}  // namespace

bool MatchSwitch(const std::string& argument, Switch& matched) {
  // A bare "-" or "/" is rejected by the length check; "/LOG" gives the name "LOG", which matches
  // "log" without regard to case.
  if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/')) return false;
  const std::string name = argument.substr(1);
  for (const SwitchRow& row : kSwitches) {
    // Only the text after the first character is compared, so "--log" compares "-log" and matches
    // no row.
    if (text::SameText(name, row.name)) {
      matched = row.id;
      return true;
    }
  }
  return false;
}

const char* SwitchStatusLine(Switch s) {
  for (const SwitchRow& row : kSwitches) {
    if (row.id == s) return row.statusLine;
  }
  return "";
}

void ApplySwitch(Switch s, Switches& switches) {
  // Each case only sets its flag and never clears one, so applying a switch twice leaves the same
  // result.
  switch (s) {
    case Switch::IgnorarBackup:
      switches.ignoreBackup = true;
      break;
    case Switch::Personalizacao:
      switches.personalizationOnly = true;
      break;
    case Switch::IgnorarUsuario:
      switches.ignoreOtherStations = true;
      break;
    case Switch::SalvarLog:
      switches.saveLog = true;
      break;
    case Switch::IgnoraServerRemoto:
      switches.ignoreCentralServer = true;
      break;
  }
}

}  // namespace session
