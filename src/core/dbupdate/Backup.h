#pragma once

#include <string>

#include "config/Config.h"
#include "dbupdate/BackupDump.h"
#include "platform/Clock.h"
#include "session/RunContext.h"

namespace dbupdate {

// Where the profile's data database is dumped from and restored to.
DumpSource Dados(config::Profiles& profiles, const std::string& conexao);
// The same for its control database: unlike the control connection, the dump and the restore
// take the control database's own server and port keys.
DumpSource Controle(config::Profiles& profiles, const std::string& conexao);

// Before the database update: dumps the profile's data database ("shop.sql") and its control
// database ("controle.sql", scrambled line by line with Cripto) and copies the installation
// folder's *.ini, *.xml, *.exe and *.dll files into a new folder of PathBackup (see
// CreateNewBackupFolder: no backup ever replaces another one's files). True
// when at least one dump is complete and in that folder, and the folder's disk holds it. Without
// the dump tool a warning box says so and nothing else is done. A file that cannot be read or
// written while scrambling, or a password file that cannot be made, raises std::runtime_error
// naming it; no dump stays in the installation folder then.
// The folder made goes to pastaFeita, when given.
bool Backup(session::RunContext& context, const std::string& conexao,
            const platform::Clock& clock = platform::Clock::Default(),
            std::string* pastaFeita = nullptr);

}  // namespace dbupdate
