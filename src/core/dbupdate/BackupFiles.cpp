/*
 * Does the backup's file work and reports failures as error codes or as operator messages naming
 * the file, except that BackupFolder throws for a time the system cannot convert. BackupRoot and
 * BackupFolder derive the stamped path, and CreateNewBackupFolder makes a folder under the root
 * that did not exist before. ScrambleDump rewrites a dump through Cripto into a temporary file
 * that then replaces it. MoveInto brings dumps into the folder, even across file systems, while
 * FilesOf and HasExtension pick out the installation files to copy.
 */
#include "dbupdate/BackupFiles.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "config/Cripto.h"
#include "platform/LocalTime.h"
#include "platform/SystemPaths.h"
#include "platform/TempFileBeside.h"
#include "text/Text.h"

namespace dbupdate {
namespace {

// Message shape: the Portuguese action, the path in double quotes, then the platform's text for
// the error.
std::string FileError(const char* what, const std::string& path, const std::error_code& error) {
  return std::string(what) + " \"" + path + "\": " + platform::Reason(error);
}

// With no '/', find_last_of gives npos and npos + 1 wraps to 0, so the whole path is the name;
// "/x/y/shop.sql" gives "shop.sql".
std::string NameOf(const std::string& path) {
  return path.substr(path.find_last_of('/') + 1);
}

}  // namespace

std::string BackupRoot(const std::string& pathSistema, const std::string& pathBackup) {
  // Only a leading '/' makes the path absolute. A relative one is appended to pathSistema as is,
  // so "backup" under "/opt/app/" becomes "/opt/app/backup/". An empty pathBackup gives the
  // installation folder itself.
  const bool absolute = !pathBackup.empty() && pathBackup.front() == '/';
  return platform::WithTrailingSeparator(absolute ? pathBackup : pathSistema + pathBackup);
}

std::string BackupFolder(const std::string& root, std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  // A time the platform cannot turn into local time is an exception here, not an error code.
  if (!platform::ToLocalTime(seconds, local)) {
    throw std::runtime_error("Data e hora fora do alcance do sistema");
  }
  char stamp[32];
  // strftime returns 0 when the text does not fit in stamp; this is treated like an out-of-range
  // time.
  if (std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local) == 0) {
    throw std::runtime_error("Data e hora fora do alcance do sistema");
  }
  // Always 14 digits between root and the final "/", because of the fixed-width format.
  return root + stamp + "/";
}

NewBackupFolder CreateNewBackupFolder(platform::FileSystem& files, const std::string& root,
                                      std::chrono::system_clock::time_point now) {
  const std::string stamp = BackupFolder(root, now);
  // On a root that cannot be made, path is the stamped folder that would have been tried.
  if (const std::error_code error = files.CreateFolders(root)) return {stamp, error};
  std::string folder = stamp;
  // The update lock keeps a second run of this installation out until the folder is made.
  for (int suffix = 2; files.Stat(folder).exists; ++suffix) {
    // The stamp's trailing '/' is dropped before the suffix, so ROOT/STAMP/ becomes ROOT/STAMP-2/,
    // then ROOT/STAMP-3/. Each try is built from the bare stamp, never from the previous try.
    folder = stamp.substr(0, stamp.size() - 1) + "-" + std::to_string(suffix) + "/";
  }
  // If the folder appeared between the Stat and this call, its error comes back together with the
  // path.
  return {folder, files.CreateFolder(folder, 0777)};
}

std::string BytesAsLatin1(std::string_view bytes) {
  std::u32string chars;
  // One character per byte, so the UTF-8 result is never shorter than the input.
  chars.reserve(bytes.size());
  for (const char byte : bytes)
    chars.push_back(static_cast<unsigned char>(byte));
  return text::EncodeUtf8(chars);
}

std::string ScrambleDump(platform::FileSystem& files, const std::string& dump) {
  // Memory holds at most one chunk plus the unfinished line carried over from the previous one.
  constexpr std::size_t kChunk = 64 * 1024;
  std::error_code error;
  const std::unique_ptr<platform::ReadableFile> in = files.OpenForRead(dump, error);
  if (!in) return FileError("Falha ao ler o arquivo", dump, error);
  // The temporary file is made only after the dump has opened for reading.
  platform::TempFileBeside out(files, dump);
  if (!out.Created()) return FileError("Falha ao criar o arquivo", dump, out.CreateError());
  const auto writeLine = [&](std::string_view line) {
    // Every written line ends in CR LF, which is the separator UnscrambleDump splits on.
    return out.Write(config::Cripto(BytesAsLatin1(line)) + "\r\n");
  };

  // Lines end at LF only: a CR is data (routine bodies written on Windows keep theirs) and
  // must come back from Decripto like any other byte.
  std::string pending;
  std::string chunk;
  for (std::uint64_t offset = 0; offset < in->Size(); offset += chunk.size()) {
    // The last read is shorter: a file of 100000 bytes is read as 65536 bytes and then 34464.
    chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, in->Size() - offset)));
    if (const std::error_code failed = in->ReadAt(offset, chunk.data(), chunk.size())) {
      return FileError("Falha ao ler o arquivo", dump, failed);
    }
    // A line split across two chunks is completed here, once the rest of it has arrived.
    pending += chunk;
    std::string::size_type lineStart = 0;
    for (std::string::size_type end; (end = pending.find('\n', lineStart)) != std::string::npos;
         lineStart = end + 1) {
      // The LF itself is left out; it comes back as the '\n' UnscrambleDump adds after each line.
      const std::string_view line = std::string_view(pending).substr(lineStart, end - lineStart);
      if (const std::error_code failed = writeLine(line)) {
        return FileError("Falha ao gravar o arquivo", out.Path(), failed);
      }
    }
    // Only the bytes after the last LF stay pending for the next chunk.
    pending.erase(0, lineStart);
  }
  // A last line with no LF is still written with CR LF, so once unscrambled it ends in '\n'.
  if (!pending.empty()) {
    if (const std::error_code failed = writeLine(pending)) {
      return FileError("Falha ao gravar o arquivo", out.Path(), failed);
    }
  }
  // The dump keeps its private mode.
  if (const std::error_code failed = out.Finish(files.Stat(dump).mode, std::nullopt, true)) {
    return FileError("Falha ao gravar o arquivo", out.Path(), failed);
  }
  // The dump is replaced only after every line was written and the file finished, so any earlier
  // return leaves the dump as it was.
  if (const std::error_code failed = out.Replace()) {
    return FileError("Falha ao renomear o arquivo", out.Path(), failed);
  }
  return {};
}

std::error_code MoveInto(platform::FileSystem& files, const std::string& file,
                         const std::string& folder) {
  // folder is expected to end in '/', as CreateNewBackupFolder's paths do.
  const std::string target = folder + NameOf(file);
  const std::error_code error = files.Rename(file, target);
  // Success (an empty code) and every error other than a cross-device link return straight away;
  // only that one falls back to copying.
  if (error != std::errc::cross_device_link) return error;
  if (const std::error_code copyError = platform::CopyFileAtomically(files, file, target)) {
    return copyError;
  }
  // The copy is what counts; a source that stays is removed by its owner's ScopedRemoval.
  static_cast<void>(files.Remove(file));
  return {};
}

std::vector<std::string> FilesOf(platform::FileSystem& files, const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // An error from the listing is not reported; the names returned are whatever entries the listing
  // gave.
  for (const platform::FolderEntry& entry : files.ListFolder(folder, error)) {
    // Links are kept whatever they point to; folders and other kinds of entry are skipped.
    if (entry.regular || entry.link) names.push_back(entry.name);
  }
  return names;
}

bool HasExtension(std::string_view name, std::string_view extension) {
  // The length check keeps substr in range; "APP.INI" matches ".ini".
  return name.size() >= extension.size() &&
         text::SameText(name.substr(name.size() - extension.size()), extension);
}

}  // namespace dbupdate
