#pragma once

#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/FileSystem.h"

// The file work of the backup: its folder, the scrambled control dump, moving the dumps in
// and copying the installation's own files. Every file goes through the file layer given.
namespace dbupdate {

// The installation's own files that go with the dumps (and come back with a restore), in this
// order.
inline constexpr std::array<const char*, 4> kCopiedExtensions = {".ini", ".xml", ".exe", ".dll"};

// The backup root as a folder ending in "/": a relative one lies in the installation folder
// (where the working directory lay when the program kept its files beside itself).
std::string BackupRoot(const std::string& pathSistema, const std::string& pathBackup);

// root + year, month, day, hour, minute and second of `now` in local time (YYYYMMDDhhmmss) +
// "/".
std::string BackupFolder(const std::string& root, std::chrono::system_clock::time_point now);

// A backup folder made for one run, or why none could be made (path then names the folder
// that was tried).
struct NewBackupFolder {
  std::string path;
  std::error_code error;
};

// Creates the root with any missing parents, then a folder in it that did not exist: named by
// `now` (BackupFolder), or, when that one exists, by `now` and "-2", "-3"... So no backup ever
// writes into another one's folder. The path ends in "/".
[[nodiscard]] NewBackupFolder CreateNewBackupFolder(platform::FileSystem& files,
                                                    const std::string& root,
                                                    std::chrono::system_clock::time_point now);

// Rewrites a dump line by line through Cripto (lines ended CR LF) into a temporary file beside
// it, which then takes its place. Each byte of a line is taken as the Latin-1 character of the
// same code, so Decripto of a written line, read back one byte per character, gives the line
// exactly. Empty when done; otherwise why not, naming the file that could not be read, written
// or renamed, and the dump is as it was.
[[nodiscard]] std::string ScrambleDump(platform::FileSystem& files, const std::string& dump);

// The bytes of a line as Latin-1 characters in UTF-8, the form Cripto takes.
std::string BytesAsLatin1(std::string_view bytes);

// Moves a file into a folder under the same name, replacing one there: a rename, or, when the
// folder is on another file system, a copy that replaces the old file only once complete and
// a removal. Empty when the file arrived; otherwise a file there before is as it was.
[[nodiscard]] std::error_code MoveInto(platform::FileSystem& files, const std::string& file,
                                       const std::string& folder);

// Names of the regular files of a folder and of the links in it (subfolders left out).
std::vector<std::string> FilesOf(platform::FileSystem& files, const std::string& folder);

// Whether a name ends with the extension (".ini"), without regard to ASCII case.
bool HasExtension(std::string_view name, std::string_view extension);

}  // namespace dbupdate
