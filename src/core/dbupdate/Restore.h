#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "session/RunContext.h"

namespace dbupdate {

// The date and time in the name of a backup folder (YYYYMMDDhhmmss, as Backup names it, maybe
// with a suffix "-N", or YYYYMMDDhhmm of older backups; a trailing "/" allowed) as
// "dd/mm/aaaa hh:mm:ss" ("dd/mm/aaaa hh:mm"); empty when the name is no such stamp.
std::string BackupDate(std::string_view folder);

// The clear text of a control dump scrambled by Backup (lines of Cripto text ended CR LF),
// made only in memory; nothing when the text is not such a dump.
std::optional<std::string> UnscrambleDump(std::string_view scrambled);

// Puts a backup folder made by Backup back: the data database from "shop.sql", the control
// database from the scrambled "controle.sql" (made clear in memory only, never on disk) and
// the installation's files copied there, into the profile's databases and the installation
// folder. Before anything changes, every dump present must be complete (the dump tool's last
// line), the MariaDB client must be found and the operator must confirm a question naming the
// databases and the backup's date; otherwise a line or box says why and nothing is touched.
// A database is emptied before its dump is loaded, so it holds exactly what it held then.
// True when everything was restored; a step that fails ends the restore with a line naming it.
bool Restore(session::RunContext& context, const std::string& conexao, const std::string& folder);

}  // namespace dbupdate
