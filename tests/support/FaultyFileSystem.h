#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace testsupport {

// The machine's file system with faults a test turns on: a disk that fills after a number of
// bytes, flushes that fail, renames that fail, reads that fail, and folders or files that
// refuse to be written. Everything not failed goes to the real file system.
class FaultyFileSystem final : public platform::FileSystem {
 public:
  // Writes fail with ENOSPC once this many bytes have been written through this object (the
  // write that crosses the limit writes its allowed part first, as a filling disk does).
  std::optional<std::uint64_t> spaceLeft;
  bool failSync = false;    // file, folder and file-system flushes fail with EIO
  bool failRename = false;  // renames fail with EIO
  bool failReads = false;   // positioned reads and folder listings fail with EIO
  // False: the file system cannot be flushed as a whole, as on Windows for an ordinary user.
  bool syncsWholeFileSystem = true;
  // Paths at or below these refuse to be created, written, renamed to or removed (EACCES),
  // and read as not writable.
  std::vector<std::string> readOnly;
  // Files held open by another program, as Windows keeps a running program's file: renames
  // over them and their removal fail with EBUSY.
  std::vector<std::string> inUse;

  // Reported as the free space of every file system instead of the real one.
  std::optional<std::uint64_t> freeSpace;

  // For code run in a child process: the process ends at once (std::_Exit(137), no clean-up,
  // as at a power cut or a kill) when the operation of this number, counted from 1, is about to
  // begin. Counted are the operations that change something: making, writing, flushing,
  // closing, renaming and removing files and folders, and changing their modes and times.
  std::optional<int> endProcessAtOperation;
  int operations = 0;
  // Counts one operation that changes something, and ends the process when it is the chosen one.
  void Operation();

  // What the faults refused, for tests that check a failure was really injected.
  int refused = 0;
  // Flushes of single files asked for.
  int fileSyncs = 0;

  std::unique_ptr<platform::ReadableFile> OpenForRead(const std::string& path,
                                                      std::error_code& error) override;
  std::unique_ptr<platform::WritableFile> CreateUnique(const std::string& prefix, std::string& path,
                                                       std::error_code& error) override;
  std::unique_ptr<platform::WritableFile> OpenForAppend(const std::string& path, unsigned mode,
                                                        std::error_code& error) override;
  std::error_code CreateUniqueFolder(const std::string& prefix, std::string& path) override;
  platform::FileInfo Stat(const std::string& path) override;
  bool CanWrite(const std::string& path) override;
  bool CanExecute(const std::string& path) override;
  std::error_code Rename(const std::string& from, const std::string& to) override;
  std::error_code Remove(const std::string& path) override;
  std::error_code RemoveUnlessInUse(const std::string& path) override;
  std::error_code SetMode(const std::string& path, unsigned mode) override;
  std::error_code CreateFolder(const std::string& path, unsigned mode) override;
  std::error_code CreateFolders(const std::string& path) override;
  std::error_code SyncFolder(const std::string& path) override;
  std::error_code SyncFileSystemOf(const std::string& path) override;
  bool SyncsWholeFileSystem() override;
  std::unique_ptr<platform::FileLock> TryLock(const std::string& path,
                                              std::error_code& error) override;
  std::vector<platform::FolderEntry> ListFolder(const std::string& path,
                                                std::error_code& error) override;
  std::unique_ptr<platform::LockedFile> TryLockForWriting(const std::string& path, unsigned mode,
                                                          std::error_code& error) override;
  std::optional<std::uint64_t> FreeSpace(const std::string& path, std::error_code& error) override;

  // Used by the files this object hands out.
  std::error_code Fail(std::errc code);
  bool IsReadOnly(const std::string& path) const;
  bool IsInUse(const std::string& path) const;

 private:
  platform::FileSystem& real_ = platform::FileSystem::Default();
};

}  // namespace testsupport
