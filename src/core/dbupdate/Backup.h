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
// CreateNewBackupFolder: no backup ever replaces another one's files). True only when both
// dumps are complete and in that folder, and the folder's disk holds them: the update changes
// both databases. Otherwise the failure lines name each dump that is missing, with why (the
// tool's own error among them, a scrambled copy that could not be written), and no dump stays
// in the installation folder. Without the dump tool a warning box says so and nothing else is
// done. The folder made goes to pastaFeita, when given.
bool Backup(session::RunContext& context, const std::string& conexao,
            const platform::Clock& clock = platform::Clock::Default(),
            std::string* pastaFeita = nullptr);

}  // namespace dbupdate
