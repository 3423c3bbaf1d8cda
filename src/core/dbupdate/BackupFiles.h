#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The file work of the backup: its folder, the scrambled control dump, moving the dumps in
// and copying the installation's own files.
namespace dbupdate {

// Removes a file (or an empty folder) when it goes, unless it is already gone: what the backup
// leaves in the installation folder or in a private temporary folder lasts no longer than the
// backup, whatever happens.
class ScopedRemoval {
 public:
  ScopedRemoval() = default;
  explicit ScopedRemoval(std::string path) : path_(std::move(path)) {}
  ~ScopedRemoval();
  ScopedRemoval(const ScopedRemoval&) = delete;
  ScopedRemoval& operator=(const ScopedRemoval&) = delete;

  // Takes charge of another path; the one held so far is left alone.
  void Reset(std::string path) { path_ = std::move(path); }
  // Leaves the path alone from now on.
  void Release() { path_.clear(); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The backup root as a folder ending in "/": a relative one lies in the installation folder
// (where the working directory lay when the program kept its files beside itself).
std::string BackupRoot(const std::string& pathSistema, const std::string& pathBackup);

// root + year, month, day, hour and minute of `now` in local time (YYYYMMDDhhmm) + "/".
std::string BackupFolder(const std::string& root, std::chrono::system_clock::time_point now);

// Creates the root with any missing parents, then the folder; true when the folder is there.
bool CreateBackupFolder(const std::string& root, const std::string& folder);

// Rewrites a dump line by line through Cripto into `work` (lines ended CR LF), then puts the
// work file in its place. Each byte of a line is taken as the Latin-1 character of the same
// code, so Decripto of a written line, read back one byte per character, gives the line
// exactly. A file that cannot be read, removed, written or renamed raises std::runtime_error
// naming it.
void ScrambleDump(const std::string& dump, const std::string& work);

// The bytes of a line as Latin-1 characters in UTF-8, the form Cripto takes.
std::string BytesAsLatin1(std::string_view bytes);

// Moves a file into a folder under the same name, replacing one there: a rename, or a copy and
// a removal when the folder is on another file system. True when the file arrived.
bool MoveInto(const std::string& file, const std::string& folder);

// Names of the regular files of a folder (links followed, subfolders left out).
std::vector<std::string> FilesOf(const std::string& folder);

// Whether a name ends with the extension (".ini"), without regard to ASCII case.
bool HasExtension(std::string_view name, std::string_view extension);

}  // namespace dbupdate
