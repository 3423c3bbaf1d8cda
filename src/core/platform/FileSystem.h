#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The file layer of the core: every file operation of the steps goes through one FileSystem,
// so that another platform needs only its own implementation and tests can inject faults.
// Failures are values (std::error_code with the system's reason), never exceptions.
namespace platform {

// A file open for positioned reads.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  virtual std::uint64_t Size() const = 0;
  // Reads exactly size bytes at offset. A file that ends first is an error (EIO).
  virtual std::error_code ReadAt(std::uint64_t offset, void* buffer, std::size_t size) = 0;
};

// A file open for writing at its end. Close reports what a late failure of the system's
// buffers would otherwise hide; a file dropped without Close is closed quietly.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Writes every byte or fails.
  virtual std::error_code Append(std::string_view bytes) = 0;
  virtual std::error_code SetMode(unsigned mode) = 0;
  // Access and modification times.
  virtual std::error_code SetTime(std::time_t time) = 0;
  // Makes the written bytes durable.
  virtual std::error_code Sync() = 0;
  virtual std::error_code Close() = 0;
};

// An advisory lock held on a file until the object goes.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// A file held under an exclusive advisory lock until the object goes, whose holder may
// replace its content (to say who holds it).
class LockedFile : public FileLock {
 public:
  // Replaces the whole content and makes it durable.
  virtual std::error_code Replace(std::string_view content) = 0;
};

// What lies at a path; a link is described itself, not followed.
struct FileInfo {
  bool exists = false;
  bool regular = false;
  bool directory = false;
  std::uint64_t size = 0;
  std::time_t modified = 0;
  unsigned mode = 0;  // permission bits
};

// One entry of a folder, described as lstat sees it: a link is a link, never followed.
struct FolderEntry {
  std::string name;
  bool regular = false;
  bool directory = false;
  bool link = false;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The machine's file system. The result belongs to the platform layer and is never deleted.
  static FileSystem& Default();

  // A regular file for reading; null with error set otherwise.
  virtual std::unique_ptr<ReadableFile> OpenForRead(const std::string& path,
                                                    std::error_code& error) = 0;
  // Creates a new file named prefix followed by a unique suffix, readable and writable by its
  // owner only; path receives the name. Null with error set when it cannot be made.
  virtual std::unique_ptr<WritableFile> CreateUnique(const std::string& prefix, std::string& path,
                                                     std::error_code& error) = 0;
  // Opens for appending, creating the file with mode when missing.
  virtual std::unique_ptr<WritableFile> OpenForAppend(const std::string& path, unsigned mode,
                                                      std::error_code& error) = 0;
  // Creates a new folder named prefix followed by a unique suffix, for its owner only.
  virtual std::error_code CreateUniqueFolder(const std::string& prefix, std::string& path) = 0;

  virtual FileInfo Stat(const std::string& path) = 0;
  // Whether this process may write (or run) the file now.
  virtual bool CanWrite(const std::string& path) = 0;
  virtual bool CanExecute(const std::string& path) = 0;

  // Moves from over to; where both are in one folder the move is atomic.
  virtual std::error_code Rename(const std::string& from, const std::string& to) = 0;
  virtual std::error_code Remove(const std::string& path) = 0;
  // Removes a regular file unless a file of CreateUnique still has it open, in this process or
  // another (a temporary file being written): then std::errc::device_or_resource_busy, and it
  // stays. Links are not followed.
  virtual std::error_code RemoveUnlessInUse(const std::string& path) = 0;
  virtual std::error_code SetMode(const std::string& path, unsigned mode) = 0;
  // One folder; an existing folder is no error.
  virtual std::error_code CreateFolder(const std::string& path, unsigned mode) = 0;
  // Every missing folder of the path, from the top down.
  virtual std::error_code CreateFolders(const std::string& path) = 0;
  // Makes the entries of a folder (names created, renamed or removed) durable.
  virtual std::error_code SyncFolder(const std::string& path) = 0;
  // Makes everything written to the file system holding path durable.
  virtual std::error_code SyncFileSystemOf(const std::string& path) = 0;
  // Whether SyncFileSystemOf does that for this process. Where it cannot (Windows flushes a
  // whole volume only for administrators), each file must be made durable by itself.
  virtual bool SyncsWholeFileSystem() = 0;

  // An exclusive advisory lock on an open file of this layer, without waiting: null with
  // error set when another holder has it.
  virtual std::unique_ptr<FileLock> TryLock(const std::string& path, std::error_code& error) = 0;

  // The entries of a folder except "." and "..", in no particular order; error set and nothing
  // returned when the folder cannot be read.
  virtual std::vector<FolderEntry> ListFolder(const std::string& path, std::error_code& error) = 0;

  // Opens the file (created with mode when missing) and takes its exclusive advisory lock
  // without waiting: null with error set when another holder has it (EWOULDBLOCK) or the
  // file cannot be opened. The system drops the lock when its holder's process ends.
  virtual std::unique_ptr<LockedFile> TryLockForWriting(const std::string& path, unsigned mode,
                                                        std::error_code& error) = 0;
  // The bytes an unprivileged writer may still use on the file system that holds path.
  virtual std::optional<std::uint64_t> FreeSpace(const std::string& path,
                                                 std::error_code& error) = 0;
};

// Reads a whole file; error set and nothing returned when it cannot be read.
std::optional<std::string> ReadWholeFile(FileSystem& files, const std::string& path,
                                         std::error_code& error);

// Whether path names a regular file, itself or through links, as a program or a shared file
// may be installed.
bool IsRegularFile(FileSystem& files, const std::string& path);

// Makes an existing file durable, one that another program wrote (a dump tool's output).
std::error_code SyncFile(FileSystem& files, const std::string& path);

// The system's text for an error.
std::string Reason(const std::error_code& error);

}  // namespace platform
