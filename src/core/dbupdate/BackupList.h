#pragma once

#include <string>
#include <vector>

#include "session/RunContext.h"

namespace dbupdate {

// A backup folder as the operator picks one to restore.
struct ListedBackup {
  std::string folder;  // ends in a separator
  std::string date;    // as BackupDate reads the folder's name
  // It holds the databases as they were before an update that was left half-done.
  bool beforeInterruptedUpdate = false;
};

// The backup folders of the installation's backup root, newest first, except that the folder
// made before an update of the profile left half-done (as the data database's journal names
// it) comes first: that is the one to restore after a failed update. Folders whose names are
// no backup's are left out; a root that cannot be read lists nothing.
[[nodiscard]] std::vector<ListedBackup> ListBackups(session::RunContext& context,
                                                    const std::string& conexao);

}  // namespace dbupdate
