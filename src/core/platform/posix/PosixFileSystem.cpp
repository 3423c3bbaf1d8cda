/*
 * Implements FileSystem with POSIX calls and returns errno as std::error_code. Each open file,
 * lock or locked file owns a Descriptor that closes it on destruction. The opening call passes its
 * descriptor to the wrapper through Release, so early returns close it. Exclusive flock locks link
 * the pieces: CreateUnique holds one on each new file, TryLock and TryLockForWriting take one, and
 * RemoveUnlessInUse removes a file only when it can take that lock itself. Default returns one
 * shared instance.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"

namespace platform {
namespace {

// Must be called right after the failing call, before anything else can change errno.
std::error_code LastError() {
  return {errno, std::generic_category()};
}

// One owner of a descriptor.
class Descriptor {
 public:
  // -1 means no descriptor, and any negative value counts as none.
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  // A close error in the destructor is dropped; callers that need it call Close first.
  ~Descriptor() { static_cast<void>(Close()); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Hands the descriptor to a new owner.
  int Release() { return std::exchange(fd_, -1); }
  std::error_code Close() {
    // Closing an empty owner does nothing and reports success.
    if (fd_ < 0) return {};
    // Linux releases the descriptor even when close fails; it must not be closed twice.
    if (::close(std::exchange(fd_, -1)) != 0) return LastError();
    return {};
  }

 private:
  int fd_;
};

// Size is what fstat reported at open. ReadAt either fills the whole request or returns an error.
class PosixReadableFile final : public ReadableFile {
 public:
  PosixReadableFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  std::error_code ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
    auto* out = static_cast<unsigned char*>(buffer);
    // pread may return fewer bytes than asked, so the loop repeats until the request is filled and
    // retries on EINTR. Reading at an offset leaves the shared file position untouched.
    while (size > 0) {
      const ssize_t got = ::pread(fd_.Get(), out, size, static_cast<off_t>(offset));
      if (got < 0) {
        if (errno == EINTR) continue;
        return LastError();
      }
      // End of file before the request is filled counts as an I/O error: 100 bytes at offset 950
      // of a 1000-byte file get 50, and then 0.
      if (got == 0) return std::make_error_code(std::errc::io_error);
      out += got;
      size -= static_cast<std::size_t>(got);
      offset += static_cast<std::uint64_t>(got);
    }
    return {};
  }

 private:
  Descriptor fd_;
  std::uint64_t size_;
};

// Writes go to the current position. Only an explicit Close reports a close error; the destructor
// drops it.
class PosixWritableFile final : public WritableFile {
 public:
  explicit PosixWritableFile(int fd) : fd_(fd) {}
  std::error_code Append(std::string_view bytes) override {
    // write may take fewer bytes than given; the rest is written on the next pass.
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd_.Get(), bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return LastError();
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
  }
  std::error_code SetMode(unsigned mode) override {
    if (::fchmod(fd_.Get(), static_cast<mode_t>(mode)) != 0) return LastError();
    return {};
  }
  std::error_code SetTime(std::time_t time) override {
    // Sets both the access and the modification time to time, with zero nanoseconds.
    const struct timespec times[2] = {{time, 0}, {time, 0}};
    if (::futimens(fd_.Get(), times) != 0) return LastError();
    return {};
  }
  std::error_code Sync() override {
    if (::fsync(fd_.Get()) != 0) return LastError();
    return {};
  }
  std::error_code Close() override { return fd_.Close(); }

 private:
  Descriptor fd_;
};

// Holds the flock taken by TryLock for as long as the object lives.
class PosixFileLock final : public FileLock {
 public:
  explicit PosixFileLock(int fd) : fd_(fd) {}

 private:
  // Closing the descriptor releases the lock.
  Descriptor fd_;
};

// Owns a file opened for reading and writing under an exclusive lock; Replace overwrites its whole
// content in place.
class PosixLockedFile final : public LockedFile {
 public:
  explicit PosixLockedFile(int fd) : fd_(fd) {}

  std::error_code Replace(std::string_view content) override {
    // Truncates to zero and writes from offset 0 with pwrite, so the file position does not
    // matter: 10 bytes written over a 50-byte file leave exactly 10.
    if (::ftruncate(fd_.Get(), 0) != 0) return LastError();
    off_t offset = 0;
    while (!content.empty()) {
      const ssize_t written = ::pwrite(fd_.Get(), content.data(), content.size(), offset);
      if (written < 0) {
        if (errno == EINTR) continue;
        return LastError();
      }
      content.remove_prefix(static_cast<size_t>(written));
      offset += written;
    }
    // The content is made durable before success is reported.
    if (::fsync(fd_.Get()) != 0) return LastError();
    return {};
  }

 private:
  // Closing the descriptor releases the lock.
  Descriptor fd_;
};

// mkostemp and mkdtemp replace the six trailing X's in place, so they need a writable,
// NUL-terminated buffer: prefix "/a/b.tmp-" becomes "/a/b.tmp-XXXXXX".
std::vector<char> Template(const std::string& prefix) {
  const std::string pattern = prefix + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  return name;
}

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<ReadableFile> OpenForRead(const std::string& path,
                                            std::error_code& error) override {
    // O_CLOEXEC keeps the descriptor out of programs started from this process.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
      error = LastError();
      return nullptr;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
      error = LastError();
      return nullptr;
    }
    // Only regular files can be opened: a folder gives is_a_directory, and anything else, such as
    // a device or a pipe, gives invalid_argument.
    if (!S_ISREG(st.st_mode)) {
      error = std::make_error_code(S_ISDIR(st.st_mode) ? std::errc::is_a_directory
                                                       : std::errc::invalid_argument);
      return nullptr;
    }
    error.clear();
    // Release hands the descriptor to the file object, so fd closes nothing on return.
    return std::make_unique<PosixReadableFile>(fd.Release(),
                                               static_cast<std::uint64_t>(st.st_size));
  }

  std::unique_ptr<WritableFile> CreateUnique(const std::string& prefix, std::string& path,
                                             std::error_code& error) override {
    std::vector<char> name = Template(prefix);
    // mkostemp creates the file exclusively, never reusing an existing name, and writes the chosen
    // name into the buffer.
    Descriptor fd(::mkostemp(name.data(), O_CLOEXEC));
    // Held while the file is open, so that RemoveUnlessInUse leaves it alone.
    if (!fd.Valid() || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
      error = LastError();
      return nullptr;
    }
    error.clear();
    // path is set only on success.
    path = name.data();
    return std::make_unique<PosixWritableFile>(fd.Release());
  }

  std::unique_ptr<WritableFile> OpenForAppend(const std::string& path, unsigned mode,
                                              std::error_code& error) override {
    // The file is created with mode, less the umask, when it is missing; O_APPEND sends every
    // write to the end.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
      error = LastError();
      return nullptr;
    }
    error.clear();
    return std::make_unique<PosixWritableFile>(fd);
  }

  std::error_code CreateUniqueFolder(const std::string& prefix, std::string& path) override {
    std::vector<char> name = Template(prefix);
    // mkdtemp creates the folder with mode 0700.
    if (::mkdtemp(name.data()) == nullptr) return LastError();
    path = name.data();
    return {};
  }

  FileInfo Stat(const std::string& path) override {
    FileInfo info;
    struct stat st {};
    // A missing or unreadable path gives a FileInfo with exists false. lstat describes a symbolic
    // link itself, so a link to a folder has neither regular nor directory set.
    if (::lstat(path.c_str(), &st) != 0) return info;
    info.exists = true;
    info.regular = S_ISREG(st.st_mode);
    info.directory = S_ISDIR(st.st_mode);
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.modified = st.st_mtim.tv_sec;
    // Keeps the permission bits plus setuid, setgid and sticky, and drops the file-type bits.
    info.mode = st.st_mode & 07777;
    return info;
  }

  // access checks against the real user id, not the effective one.
  bool CanWrite(const std::string& path) override { return ::access(path.c_str(), W_OK) == 0; }
  bool CanExecute(const std::string& path) override { return ::access(path.c_str(), X_OK) == 0; }

  std::error_code Rename(const std::string& from, const std::string& to) override {
    // rename replaces an existing target in one step when both names are on the same file system.
    if (::rename(from.c_str(), to.c_str()) != 0) return LastError();
    return {};
  }

  std::error_code Remove(const std::string& path) override {
    if (::unlink(path.c_str()) == 0) return {};
    // unlink on a folder fails with EISDIR on Linux and EPERM in POSIX terms; either one triggers
    // rmdir, which removes only an empty folder. The error returned is then rmdir's.
    if (errno == EISDIR || errno == EPERM) {
      if (::rmdir(path.c_str()) == 0) return {};
    }
    return LastError();
  }

  std::error_code RemoveUnlessInUse(const std::string& path) override {
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting on a FIFO.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) return LastError();
    // flock fails at once with EWOULDBLOCK when another descriptor holds the lock, such as
    // CreateUnique's on a file still being written. That case is reported as busy.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
      return errno == EWOULDBLOCK ? std::make_error_code(std::errc::device_or_resource_busy)
                                  : LastError();
    }
    // The name must still lead to the file that was found unused.
    struct stat opened {};
    struct stat named {};
    // The name may have been replaced between the open and the lock. Comparing the device and
    // inode of the open file with what the name leads to now catches that.
    if (::fstat(fd.Get(), &opened) != 0 || ::lstat(path.c_str(), &named) != 0) return LastError();
    if (!S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
      return std::make_error_code(std::errc::device_or_resource_busy);
    }
    // The lock is held through the unlink and released by Close.
    if (::unlink(path.c_str()) != 0) return LastError();
    return fd.Close();
  }

  std::error_code SetMode(const std::string& path, unsigned mode) override {
    if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) return LastError();
    return {};
  }

  std::error_code CreateFolder(const std::string& path, unsigned mode) override {
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return {};
    const std::error_code error = LastError();
    // A link to a folder serves as the folder (a home folder's ".config" often is one).
    struct stat st {};
    // EEXIST is accepted only when stat, which follows links, finds a folder; an existing file
    // stays an error.
    if (error == std::errc::file_exists && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      return {};
    }
    return error;
  }

  std::error_code CreateFolders(const std::string& path) override {
    std::string folder = path;
    // Trailing slashes are trimmed, but a lone "/" is kept: "/a/b//" becomes "/a/b".
    while (folder.size() > 1 && folder.back() == '/')
      folder.pop_back();
    // An empty path or an existing folder ends the recursion.
    if (folder.empty() || Stat(folder).directory) return {};
    const std::string::size_type slash = folder.find_last_of('/');
    // Parents are created first: "/a/b" creates "/a" and then "/a/b". A slash at position 0 means
    // the parent is the root, which is not created, and a name with no slash creates only itself.
    if (slash != std::string::npos && slash > 0) {
      if (const std::error_code error = CreateFolders(folder.substr(0, slash))) return error;
    }
    // The new folder gets 0777, less the umask.
    return CreateFolder(folder, 0777);
  }

  std::error_code SyncFolder(const std::string& path) override {
    // Syncing the folder makes its entries durable, such as a rename or a new name.
    Descriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid() || ::fsync(folder.Get()) != 0) return LastError();
    return folder.Close();
  }

  // syncfs flushes the whole file system, so one SyncFileSystemOf call can stand in for syncing
  // many files.
  bool SyncsWholeFileSystem() override { return true; }

  std::error_code SyncFileSystemOf(const std::string& path) override {
    Descriptor folder(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // syncfs is a Linux call.
    if (!folder.Valid() || ::syncfs(folder.Get()) != 0) return LastError();
    return folder.Close();
  }

  std::unique_ptr<FileLock> TryLock(const std::string& path, std::error_code& error) override {
    // The file is opened read-only, so it must already exist; flock needs no write access.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid() || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
      error = LastError();
      return nullptr;
    }
    error.clear();
    return std::make_unique<PosixFileLock>(fd.Release());
  }

  std::unique_ptr<LockedFile> TryLockForWriting(const std::string& path, unsigned mode,
                                                std::error_code& error) override {
    // The file is created with mode when missing; a lock held elsewhere makes the call fail at
    // once instead of waiting.
    Descriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode)));
    if (!fd.Valid() || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
      error = LastError();
      return nullptr;
    }
    error.clear();
    return std::make_unique<PosixLockedFile>(fd.Release());
  }

  std::optional<std::uint64_t> FreeSpace(const std::string& path, std::error_code& error) override {
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) != 0) {
      error = LastError();
      return std::nullopt;
    }
    error.clear();
    // Blocks available to unprivileged users times the fragment size: 1,000,000 blocks of 4096
    // bytes give 4,096,000,000 bytes.
    return static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
  }

  std::vector<FolderEntry> ListFolder(const std::string& path, std::error_code& error) override {
    // Closing a folder that was only read loses nothing, so its result does not matter.
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), &::closedir);
    if (!folder) {
      error = LastError();
      return {};
    }
    std::vector<FolderEntry> entries;
    for (;;) {
      // readdir returns null both at the end and on error; clearing errno first lets the check
      // after the loop tell the two apart.
      errno = 0;
      const struct dirent* entry = ::readdir(folder.get());
      if (entry == nullptr) break;
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      // AT_SYMLINK_NOFOLLOW describes links themselves, so a link is listed as a link rather than
      // as its target.
      struct stat st {};
      // An entry removed meanwhile is simply not listed.
      if (::fstatat(::dirfd(folder.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;
        error = LastError();
        return {};
      }
      entries.push_back({name, S_ISREG(st.st_mode), S_ISDIR(st.st_mode), S_ISLNK(st.st_mode)});
    }
    // A nonzero errno here means readdir failed, and the entries gathered so far are discarded.
    if (errno != 0) {
      error = LastError();
      return {};
    }
    error.clear();
    return entries;
  }
};

}  // namespace

// One static instance is built on first use and shared by every caller.
FileSystem& FileSystem::Default() {
  static PosixFileSystem files;
  return files;
}

}  // namespace platform
