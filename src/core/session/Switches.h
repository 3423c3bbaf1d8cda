#pragma once

#include <string>
#include <vector>

namespace session {

// The start-up switches; all start off and never change after start-up.
struct Switches {
  bool ignoreBackup = false;         // "-ib": no backup before the database update
  bool personalizationOnly = false;  // "-p": only the personalisation step
  bool ignoreOtherStations = false;  // "-iu": no check for other connected stations
  bool saveLog = false;              // "-log": the update log is written
  bool ignoreCentralServer = false;  // "-db": the central-server rule never applies
};

// One switch as written on the command line ("-" and "/" forms, any letter case).
enum class Switch { IgnorarBackup, Personalizacao, IgnorarUsuario, SalvarLog, IgnoraServerRemoto };

// The switch an argument names, if any.
bool MatchSwitch(const std::string& argument, Switch& matched);

// The status line a switch writes when it is found.
const char* SwitchStatusLine(Switch s);

// Turns a switch on.
void ApplySwitch(Switch s, Switches& switches);

}  // namespace session
