/*
 * Lists the backups the operator can restore, newest first. It reads the backup root, keeps the
 * folders whose names BackupDate accepts, and sorts them by stamp and suffix. The folder
 * PreUpdateBackup names for the profile is put first and flagged, provided it still exists.
 */
#include "dbupdate/BackupList.h"

#include <algorithm>
#include <system_error>
#include <tuple>

#include "config/Config.h"
#include "dbupdate/BackupFiles.h"
#include "dbupdate/Restore.h"
#include "dbupdate/UpdateJournal.h"
#include "platform/SystemPaths.h"

namespace dbupdate {
namespace {

// Orders names of either stamp length and their "-N" suffixes by time, then by suffix.
std::tuple<std::string, int> SortKey(const std::string& name) {
  const auto dash = name.find('-');
  std::string stamp = name.substr(0, dash);
  // A 12-digit stamp is padded with '0' to 14 digits, so it compares as text with stamps that have
  // seconds.
  stamp.resize(14, '0');
  // A name with no dash counts as suffix 1, so it ranks just before its own "-2". stoi only ever
  // sees the digits BackupDate already checked.
  const int suffix = dash == std::string::npos ? 1 : std::stoi(name.substr(dash + 1));
  return {stamp, suffix};
}

}  // namespace

std::vector<ListedBackup> ListBackups(session::RunContext& context, const std::string& conexao) {
  const std::string root =
      BackupRoot(context.PathSistema(), context.Session().Config()->Sistema().PathBackup());
  std::error_code error;
  std::vector<std::string> names;
  for (const platform::FolderEntry& entry : context.Files().ListFolder(root, error)) {
    if (entry.directory && !BackupDate(entry.name).empty()) names.push_back(entry.name);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return SortKey(a) > SortKey(b); });

  std::vector<ListedBackup> backups;
  std::string before = PreUpdateBackup(context, conexao);
  if (!before.empty()) {
    before = platform::WithTrailingSeparator(before);
    // A folder removed since is no backup to offer.
    if (context.Files().Stat(before).directory) {
      backups.push_back({before, BackupDate(before), true});
    }
  }
  for (const std::string& name : names) {
    const std::string folder = platform::WithTrailingSeparator(root + name);
    // Both paths end in a separator, so the pre-update folder is not listed a second time.
    if (folder != before) backups.push_back({folder, BackupDate(name), false});
  }
  return backups;
}

}  // namespace dbupdate
