/*
 * Wraps the machine's file system so a test can inject faults, passing every call it does not
 * refuse on to the real file system. Open and create calls return the real file wrapped in a
 * FaultyReadableFile or FaultyWritableFile that keeps a reference to this object. Those wrappers
 * read the same public switches and counters the tests set (failReads, spaceLeft, failSync) and
 * report refusals through Fail. The object must therefore outlive every file it hands out. Each
 * changing call first goes through Operation, which counts it and can end the process.
 */
#include "FaultyFileSystem.h"

#include <algorithm>
#include <cstdlib>

namespace testsupport {
namespace {

// Adds only the failReads fault to a real readable file; Size always passes through.
class FaultyReadableFile final : public platform::ReadableFile {
 public:
  FaultyReadableFile(FaultyFileSystem& owner, std::unique_ptr<platform::ReadableFile> real)
      : owner_(owner), real_(std::move(real)) {}
  std::uint64_t Size() const override { return real_->Size(); }
  // Reads are not counted by Operation, so a crash point never lands on one.
  std::error_code ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
    if (owner_.failReads) return owner_.Fail(std::errc::io_error);
    return real_->ReadAt(offset, buffer, size);
  }

 private:
  FaultyFileSystem& owner_;
  std::unique_ptr<platform::ReadableFile> real_;
};

class FaultyWritableFile final : public platform::WritableFile {
 public:
  FaultyWritableFile(FaultyFileSystem& owner, std::unique_ptr<platform::WritableFile> real)
      : owner_(owner), real_(std::move(real)) {}
  // With spaceLeft set, writes only what still fits and then reports a full disk. Example: 10
  // bytes left and a 25-byte append writes 10 bytes, leaves 0 and returns ENOSPC. A later append
  // writes 0 bytes and fails again.
  std::error_code Append(std::string_view bytes) override {
    owner_.Operation();
    if (!owner_.spaceLeft) return real_->Append(bytes);
    std::uint64_t& left = *owner_.spaceLeft;
    const std::size_t allowed =
        static_cast<std::size_t>(std::min<std::uint64_t>(left, bytes.size()));
    if (const std::error_code error = real_->Append(bytes.substr(0, allowed))) return error;
    // The budget shrinks only after the real write succeeded, so a failing real write keeps its
    // bytes available.
    left -= allowed;
    if (allowed < bytes.size()) return owner_.Fail(std::errc::no_space_on_device);
    return {};
  }
  std::error_code SetMode(unsigned mode) override {
    owner_.Operation();
    return real_->SetMode(mode);
  }
  std::error_code SetTime(std::time_t time) override {
    owner_.Operation();
    return real_->SetTime(time);
  }
  // Counted in fileSyncs even when failSync makes it fail, so tests see every flush that was asked
  // for.
  std::error_code Sync() override {
    owner_.Operation();
    ++owner_.fileSyncs;
    if (owner_.failSync) return owner_.Fail(std::errc::io_error);
    return real_->Sync();
  }
  std::error_code Close() override {
    owner_.Operation();
    return real_->Close();
  }

 private:
  FaultyFileSystem& owner_;
  std::unique_ptr<platform::WritableFile> real_;
};

// The folder a path names an entry of.
std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

// endProcessAtOperation is an optional, so while it is empty the comparison is false and nothing
// ends. Because each changing method calls this before doing anything, a value of 3 exits just as
// the third changing call would start.
void FaultyFileSystem::Operation() {
  if (++operations == endProcessAtOperation) std::_Exit(137);
}

std::error_code FaultyFileSystem::Fail(std::errc code) {
  ++refused;
  return std::make_error_code(code);
}

bool FaultyFileSystem::IsReadOnly(const std::string& path) const {
  // A prefix matches itself and whatever lies below it at a '/' boundary. With "/data" in
  // readOnly, "/data/x" matches but "/database" does not. A prefix ending in '/' matches any path
  // that starts with it.
  return std::any_of(readOnly.begin(), readOnly.end(), [&](const std::string& prefix) {
    return path == prefix ||
           (path.rfind(prefix, 0) == 0 && (prefix.back() == '/' || path[prefix.size()] == '/'));
  });
}

bool FaultyFileSystem::IsInUse(const std::string& path) const {
  return std::find(inUse.begin(), inUse.end(), path) != inUse.end();
}

std::unique_ptr<platform::ReadableFile> FaultyFileSystem::OpenForRead(const std::string& path,
                                                                      std::error_code& error) {
  auto file = real_.OpenForRead(path, error);
  if (!file) return nullptr;
  return std::make_unique<FaultyReadableFile>(*this, std::move(file));
}

std::unique_ptr<platform::WritableFile> FaultyFileSystem::CreateUnique(const std::string& prefix,
                                                                       std::string& path,
                                                                       std::error_code& error) {
  Operation();
  // Refused when the folder of the prefix is read-only, or when the prefix itself lies under a
  // read-only entry.
  if (IsReadOnly(FolderOf(prefix)) || IsReadOnly(prefix)) {
    error = Fail(std::errc::permission_denied);
    return nullptr;
  }
  auto file = real_.CreateUnique(prefix, path, error);
  if (!file) return nullptr;
  return std::make_unique<FaultyWritableFile>(*this, std::move(file));
}

std::unique_ptr<platform::WritableFile> FaultyFileSystem::OpenForAppend(const std::string& path,
                                                                        unsigned mode,
                                                                        std::error_code& error) {
  Operation();
  if (IsReadOnly(path)) {
    error = Fail(std::errc::permission_denied);
    return nullptr;
  }
  auto file = real_.OpenForAppend(path, mode, error);
  if (!file) return nullptr;
  return std::make_unique<FaultyWritableFile>(*this, std::move(file));
}

std::error_code FaultyFileSystem::CreateUniqueFolder(const std::string& prefix, std::string& path) {
  Operation();
  // Only the parent folder of the prefix is checked.
  if (IsReadOnly(FolderOf(prefix))) return Fail(std::errc::permission_denied);
  return real_.CreateUniqueFolder(prefix, path);
}

platform::FileInfo FaultyFileSystem::Stat(const std::string& path) {
  platform::FileInfo info = real_.Stat(path);
  // Clears every write bit, so 0644 reads as 0444. Missing files are left as the real Stat reports
  // them.
  if (info.exists && IsReadOnly(path)) info.mode &= ~0222u;
  return info;
}

bool FaultyFileSystem::CanWrite(const std::string& path) {
  return !IsReadOnly(path) && real_.CanWrite(path);
}

bool FaultyFileSystem::CanExecute(const std::string& path) {
  return real_.CanExecute(path);
}

std::error_code FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
  Operation();
  // The checks run in a fixed order: failRename first, then read-only on the target or its folder,
  // then in use. Only the first fault that applies is counted in refused. The source path is never
  // checked.
  if (failRename) return Fail(std::errc::io_error);
  if (IsReadOnly(to) || IsReadOnly(FolderOf(to))) return Fail(std::errc::permission_denied);
  if (IsInUse(to)) return Fail(std::errc::device_or_resource_busy);
  return real_.Rename(from, to);
}

std::error_code FaultyFileSystem::Remove(const std::string& path) {
  Operation();
  // Removal needs a writable folder rather than a writable file, as on POSIX.
  if (IsReadOnly(FolderOf(path))) return Fail(std::errc::permission_denied);
  if (IsInUse(path)) return Fail(std::errc::device_or_resource_busy);
  return real_.Remove(path);
}

std::error_code FaultyFileSystem::RemoveUnlessInUse(const std::string& path) {
  if (IsReadOnly(FolderOf(path))) return Fail(std::errc::permission_denied);
  if (IsInUse(path)) return Fail(std::errc::device_or_resource_busy);
  return real_.RemoveUnlessInUse(path);
}

std::error_code FaultyFileSystem::SetMode(const std::string& path, unsigned mode) {
  Operation();
  if (IsReadOnly(path)) return Fail(std::errc::permission_denied);
  return real_.SetMode(path, mode);
}

std::error_code FaultyFileSystem::CreateFolder(const std::string& path, unsigned mode) {
  Operation();
  // A read-only parent refuses only when the folder does not exist yet, so a folder that is
  // already there goes on to the real call.
  if (IsReadOnly(FolderOf(path)) && !real_.Stat(path).directory) {
    return Fail(std::errc::permission_denied);
  }
  return real_.CreateFolder(path, mode);
}

std::error_code FaultyFileSystem::CreateFolders(const std::string& path) {
  Operation();
  // Checks the path itself; IsReadOnly covers everything below a read-only prefix.
  if (IsReadOnly(path) && !real_.Stat(path).directory) return Fail(std::errc::permission_denied);
  return real_.CreateFolders(path);
}

std::error_code FaultyFileSystem::SyncFolder(const std::string& path) {
  Operation();
  if (failSync) return Fail(std::errc::io_error);
  return real_.SyncFolder(path);
}

std::error_code FaultyFileSystem::SyncFileSystemOf(const std::string& path) {
  Operation();
  if (failSync) return Fail(std::errc::io_error);
  return real_.SyncFileSystemOf(path);
}

// The real file system is never asked; the test's switch decides.
bool FaultyFileSystem::SyncsWholeFileSystem() {
  return syncsWholeFileSystem;
}

std::unique_ptr<platform::FileLock> FaultyFileSystem::TryLock(const std::string& path,
                                                              std::error_code& error) {
  return real_.TryLock(path, error);
}

std::vector<platform::FolderEntry> FaultyFileSystem::ListFolder(const std::string& path,
                                                                std::error_code& error) {
  // failReads refuses listings before the real file system is touched, and an empty list comes
  // back.
  if (failReads) {
    error = Fail(std::errc::io_error);
    return {};
  }
  return real_.ListFolder(path, error);
}

std::unique_ptr<platform::LockedFile> FaultyFileSystem::TryLockForWriting(const std::string& path,
                                                                          unsigned mode,
                                                                          std::error_code& error) {
  if (IsReadOnly(path)) {
    error = Fail(std::errc::permission_denied);
    return nullptr;
  }
  return real_.TryLockForWriting(path, mode, error);
}

std::optional<std::uint64_t> FaultyFileSystem::FreeSpace(const std::string& path,
                                                         std::error_code& error) {
  if (!freeSpace) return real_.FreeSpace(path, error);
  // Cleared because the answer is made up here, so an error value left over in the caller's
  // variable must not read as a failure.
  error.clear();
  return freeSpace;
}

}  // namespace testsupport
