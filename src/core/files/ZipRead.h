#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/ZipFile.h"
#include "session/UiPort.h"

namespace files {

// One usable entry of an archive, as its local header describes it.
struct TZipEntry {
  // The first 118 bytes of the stored name, "\" turned into "/", read in the locale's
  // character set (UTF-8 here, like every text of the core).
  std::string Name;
  std::uint16_t zzipMethod = 0;
  std::uint16_t zlastModTime = 0;
  std::uint16_t zlastModDate = 0;
  std::uint32_t zcrc32 = 0;
  std::uint32_t zzipSize = 0;
  std::uint32_t zfullSize = 0;
  // Where the entry's data begin in the file.
  std::uint64_t dataOffset = 0;
};

// Reads a package: indexes the stored and deflated file entries of a ZIP archive and
// extracts them one at a time. Only the entry table is kept in memory; data are streamed
// from the open file, so archives of any size extract in bounded memory. A bad archive
// never raises: it shows its box through the UI port and leaves the reader empty.
class TZipRead {
 public:
  // Opens and indexes aFileName. The search for the first local header starts at
  // zipStartOffset; size is how much of the file to consider (0: all of it);
  // showMessageBoxOnError shows "No ZIP found" when no archive is there. A missing or
  // unreadable file leaves the reader empty without a message.
  TZipRead(const std::string& aFileName, session::UiPort& ui, std::uint64_t zipStartOffset = 0,
           std::uint64_t size = 0, bool showMessageBoxOnError = true);
  TZipRead(const TZipRead&) = delete;
  TZipRead& operator=(const TZipRead&) = delete;

  int Count() const { return static_cast<int>(entries_.size()); }
  // 0 <= i < Count().
  const TZipEntry& Entry(int i) const { return entries_.at(static_cast<std::size_t>(i)); }
  // Position in the file of the first local header; directory offsets count from it.
  std::uint64_t ZipStartOffset() const { return fZipStartOffset; }

  // Extracts entry aIndex below the existing folder destPath, flushed to disk, with the
  // entry's time as the file's modification time. True when the file was written, or was
  // already there with the entry's size and time; false otherwise (the former file stays).
  bool UnZipFile(int aIndex, const std::string& destPath);

  // From here on UnZipFile leaves each checked entry in its temporary file beside the target;
  // ReplaceDeferred then makes all of them durable at once and moves them into place. One
  // flush for a whole package instead of one per file, and still no target is replaced before
  // its new content is on disk.
  void DeferReplacements() { defer_ = true; }
  // Moves the deferred files into place; false when any of them could not be. Files still
  // deferred when the reader goes are removed, leaving their targets as they were.
  bool ReplaceDeferred();

 private:
  // A written entry waiting for its rename.
  struct Deferred {
    std::unique_ptr<TempFileBeside> file;
    std::string name;
    std::string folder;
    bool formerExists = false;
    bool timeSet = false;
  };

  bool ReadDirectory(std::uint64_t blockSize);
  bool WriteEntry(const TZipEntry& entry, const std::string& target);
  // Renames a written file over its target, asking the operator to act while that fails.
  bool MoveIntoPlace(TempFileBeside& file, const std::string& name, bool formerExists);

  session::UiPort& ui_;
  Fd file_;
  std::uint64_t fZipStartOffset = 0;
  std::vector<TZipEntry> entries_;
  bool defer_ = false;
  std::vector<Deferred> deferred_;
};

}  // namespace files
