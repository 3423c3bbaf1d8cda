#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/win/WideText.h"

// Where Windows differs from POSIX, the layer keeps the core's expectations where it can and
// says so where it cannot:
// - Every handle of this layer shares reading, writing and deleting, so a file one part reads
//   can still be renamed over or removed by another, as on Linux. A file that some other
//   program holds open without delete sharing (a running program, an editor) stays busy: it
//   cannot be replaced or removed until that program lets go (EBUSY).
// - A removed file that is still open keeps its name until its last handle closes.
// - Permission bits do not exist: the owner's write bit is the read-only attribute, new files
//   and folders take the access rules of their folder.
namespace platform {
namespace {

using win::LastError;
using win::OwnedHandle;
using win::Widen;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Writes always land at the end, as with O_APPEND; the attributes are for SetMode and SetTime.
constexpr DWORD kAppendAccess =
    FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
// The attributes SetFileAttributesW accepts.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_TEMPORARY;
// 100-nanosecond intervals between 1601-01-01 (file times) and 1970-01-01 (time_t).
constexpr std::int64_t kEpochDifference = 116444736000000000;
constexpr std::int64_t kTicksPerSecond = 10000000;
// FileRenameInfoEx, which mingw-w64's headers show only to targets they number differently.
constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
// Chunks that one ReadFile or WriteFile call can count.
constexpr std::size_t kMaxChunk = 1u << 30;

bool IsSeparator(wchar_t c) {
  return c == L'/' || c == L'\\';
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

OwnedHandle Open(const std::string& path, DWORD access, DWORD disposition, DWORD flags) {
  return OwnedHandle(
      ::CreateFileW(Widen(path).c_str(), access, kShareAll, nullptr, disposition, flags, nullptr));
}

// With folders: opening a folder needs backup semantics.
OwnedHandle OpenAny(const std::string& path, DWORD access) {
  return Open(path, access, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
}

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

FILETIME FileTimeOf(std::time_t time) {
  const auto ticks = static_cast<std::uint64_t>(static_cast<std::int64_t>(time) * kTicksPerSecond +
                                                kEpochDifference);
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

std::time_t TimeOf(const FILETIME& time) {
  const auto ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  return static_cast<std::time_t>((ticks - kEpochDifference) / kTicksPerSecond);
}

DWORD WithMode(DWORD attributes, unsigned mode) {
  attributes &= kSettableAttributes;
  if ((mode & 0200u) == 0) {
    attributes |= FILE_ATTRIBUTE_READONLY;
  } else {
    attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  }
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

// Symbolic links and junctions are links; other reparse points (cloud placeholders,
// deduplicated files) are the files or folders they stand for.
bool IsLink(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT);
}

// The reparse tag of a path, which only a folder search reports.
DWORD ReparseTag(const std::string& path) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileExW(Widen(path).c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return 0;
  ::FindClose(search);
  return found.dwReserved0;
}

// Windows knows no execute bit: programs are told apart by their extension, as its shell does.
bool HasProgramExtension(const std::string& path) {
  const std::string::size_type dot = path.find_last_of('.');
  if (dot == std::string::npos) return false;
  std::string extension = path.substr(dot);
  if (std::any_of(extension.begin(), extension.end(), [](char c) { return IsSeparator(c); })) {
    return false;
  }
  std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return extension == ".exe" || extension == ".com" || extension == ".bat" || extension == ".cmd";
}

// Whether the path leads to a folder, following links.
bool IsFolder(const std::string& path) {
  const OwnedHandle handle = OpenAny(path, FILE_READ_ATTRIBUTES);
  BY_HANDLE_FILE_INFORMATION information{};
  return handle.Valid() && ::GetFileInformationByHandle(handle.Get(), &information) &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Whether this process may open the path for an access now: the open itself asks the folder's
// access rules, the read-only attribute and other programs' sharing. When it may not,
// GetLastError says why.
bool CanOpen(const std::string& path, DWORD access) {
  return OpenAny(path, access).Valid();
}

// Length of the part of a path that names a drive or a share: "C:", "C:/", "/" or
// "//server/share/"; 0 for a relative path.
std::size_t RootLength(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    return path.size() > 2 && IsSeparator(path[2]) ? 3 : 2;
  }
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    const auto next = [&](std::size_t from) {
      const auto at = std::find_if(path.begin() + static_cast<std::ptrdiff_t>(from), path.end(),
                                   [](char c) { return IsSeparator(c); });
      return static_cast<std::size_t>(at - path.begin());
    };
    const std::size_t server = next(2);
    if (server == path.size()) return path.size();
    const std::size_t share = next(server + 1);
    return share == path.size() ? path.size() : share + 1;
  }
  return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

// A random name part of six letters and digits, as mkstemp makes. Lower case only: names that
// differ only in case are one name here.
std::error_code RandomSuffix(std::string& suffix) {
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 6> random{};
  const NTSTATUS status =
      ::BCryptGenRandom(nullptr, random.data(), random.size(), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) return win::ErrorFrom(ERROR_GEN_FAILURE);
  suffix.clear();
  for (const unsigned char byte : random)
    suffix.push_back(kLetters[byte % kLetters.size()]);
  return {};
}

// Tries names of prefix and a random suffix until make creates one that did not exist.
template <typename Make>
std::error_code MakeUnique(const std::string& prefix, std::string& path, Make make) {
  constexpr int kAttempts = 100;
  std::string suffix;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (const std::error_code error = RandomSuffix(suffix)) return error;
    const std::string candidate = prefix + suffix;
    const std::error_code error = make(candidate);
    if (error != std::errc::file_exists) {
      if (!error) path = candidate;
      return error;
    }
  }
  return std::make_error_code(std::errc::file_exists);
}

// The whole path, in the form that no further translation touches ("\\?\C:\..."), which a
// rename by handle needs.
std::wstring VerbatimPath(const std::string& path) {
  const std::wstring wide = Widen(path);
  std::vector<wchar_t> full(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    if (length < full.size()) {
      const std::wstring_view whole(full.data(), length);
      if (whole.starts_with(L"\\\\?\\")) return std::wstring(whole);
      if (whole.starts_with(L"\\\\")) return L"\\\\?\\UNC" + std::wstring(whole.substr(1));
      return L"\\\\?\\" + std::wstring(whole);
    }
    full.resize(length);
  }
}

// Replaces the target even while others hold it open with delete sharing, as POSIX does: a
// rename by handle with POSIX semantics (Windows 10 and later, on NTFS). Where the system or
// the file system does not know it, function_not_supported, and MoveFileExW is left, which
// refuses a target open elsewhere (EACCES).
std::error_code RenameReplacingOpenTarget(const std::string& from, const std::string& to) {
  const std::wstring target = VerbatimPath(to);
  if (target.empty()) return LastError();
  // A link is moved itself, not what it leads to.
  const OwnedHandle source = Open(from, DELETE | SYNCHRONIZE, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  if (!source.Valid()) return LastError();
  const std::size_t nameBytes = target.size() * sizeof(wchar_t);
  std::vector<std::byte> buffer(offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(rename->FileName, target.c_str(), nameBytes + sizeof(wchar_t));
  if (::SetFileInformationByHandle(source.Get(), kRenameInfoEx, rename,
                                   static_cast<DWORD>(buffer.size()))) {
    return {};
  }
  const DWORD code = ::GetLastError();
  if (code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED ||
      code == ERROR_INVALID_FUNCTION) {
    return std::make_error_code(std::errc::function_not_supported);
  }
  return win::ErrorFrom(code);
}

std::error_code Closed(OwnedHandle& handle) {
  if (!handle.Valid()) return {};
  if (!::CloseHandle(handle.Release())) return LastError();
  return {};
}

std::error_code WriteAll(HANDLE handle, std::string_view bytes, OVERLAPPED* at) {
  while (!bytes.empty()) {
    const auto chunk = static_cast<DWORD>(std::min(bytes.size(), kMaxChunk));
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), chunk, &written, at)) return LastError();
    if (written == 0) return std::make_error_code(std::errc::io_error);
    bytes.remove_prefix(written);
    if (at != nullptr) *at = At(((std::uint64_t{at->OffsetHigh} << 32) | at->Offset) + written);
  }
  return {};
}

class WinReadableFile final : public ReadableFile {
 public:
  WinReadableFile(OwnedHandle handle, std::uint64_t size)
      : handle_(std::move(handle)), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  std::error_code ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
    auto* out = static_cast<unsigned char*>(buffer);
    while (size > 0) {
      OVERLAPPED at = At(offset);
      DWORD got = 0;
      if (!::ReadFile(handle_.Get(), out, static_cast<DWORD>(std::min(size, kMaxChunk)), &got,
                      &at)) {
        // Reading at or past the end fails with ERROR_HANDLE_EOF, which counts as EIO.
        return LastError();
      }
      if (got == 0) return std::make_error_code(std::errc::io_error);
      out += got;
      size -= got;
      offset += got;
    }
    return {};
  }

 private:
  OwnedHandle handle_;
  std::uint64_t size_;
};

class WinWritableFile final : public WritableFile {
 public:
  explicit WinWritableFile(OwnedHandle handle) : handle_(std::move(handle)) {}
  std::error_code Append(std::string_view bytes) override {
    return WriteAll(handle_.Get(), bytes, nullptr);
  }
  std::error_code SetMode(unsigned mode) override {
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle_.Get(), FileBasicInfo, &basic, sizeof basic)) {
      return LastError();
    }
    // Zero times leave the times alone.
    FILE_BASIC_INFO changed{};
    changed.FileAttributes = WithMode(basic.FileAttributes, mode);
    if (!::SetFileInformationByHandle(handle_.Get(), FileBasicInfo, &changed, sizeof changed)) {
      return LastError();
    }
    return {};
  }
  // The creation time too, so that every time Windows shows is the one set.
  std::error_code SetTime(std::time_t time) override {
    const FILETIME at = FileTimeOf(time);
    if (!::SetFileTime(handle_.Get(), &at, &at, &at)) return LastError();
    return {};
  }
  std::error_code Sync() override {
    if (!::FlushFileBuffers(handle_.Get())) return LastError();
    return {};
  }
  std::error_code Close() override { return Closed(handle_); }

 private:
  OwnedHandle handle_;
};

// Windows locks are not advisory: a locked range can be neither read nor written through any
// other handle, even one of the holder. The lock therefore covers one byte far beyond any
// content, so that others still read who holds the file and the holder appends through its
// own handles.
constexpr std::uint64_t kLockOffset = std::uint64_t{1} << 62;

std::error_code LockWithoutWaiting(HANDLE handle) {
  OVERLAPPED at = At(kLockOffset);
  if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    return {};
  }
  const DWORD code = ::GetLastError();
  // Another holder; the core tells it from a failure as POSIX does, by EWOULDBLOCK.
  if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) {
    return std::make_error_code(std::errc::operation_would_block);
  }
  return win::ErrorFrom(code);
}

class WinFileLock final : public FileLock {
 public:
  explicit WinFileLock(OwnedHandle handle) : handle_(std::move(handle)) {}

 private:
  // Closing the handle releases the lock.
  OwnedHandle handle_;
};

class WinLockedFile final : public LockedFile {
 public:
  explicit WinLockedFile(OwnedHandle handle) : handle_(std::move(handle)) {}

  std::error_code Replace(std::string_view content) override {
    FILE_END_OF_FILE_INFO end{};
    if (!::SetFileInformationByHandle(handle_.Get(), FileEndOfFileInfo, &end, sizeof end)) {
      return LastError();
    }
    OVERLAPPED at = At(0);
    if (const std::error_code error = WriteAll(handle_.Get(), content, &at)) return error;
    if (!::FlushFileBuffers(handle_.Get())) return LastError();
    return {};
  }

 private:
  // Closing the handle releases the lock.
  OwnedHandle handle_;
};

struct SearchCloser {
  void operator()(HANDLE search) const { ::FindClose(search); }
};
using Search = std::unique_ptr<void, SearchCloser>;

FolderEntry EntryOf(const WIN32_FIND_DATAW& found) {
  FolderEntry entry;
  entry.name = win::Narrow(found.cFileName);
  entry.link = IsLink(found.dwFileAttributes, found.dwReserved0);
  entry.directory = !entry.link && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry.regular = !entry.link && !entry.directory;
  return entry;
}

class WinFileSystem final : public FileSystem {
 public:
  std::unique_ptr<ReadableFile> OpenForRead(const std::string& path,
                                            std::error_code& error) override {
    OwnedHandle handle = OpenAny(path, GENERIC_READ);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!handle.Valid() || !::GetFileInformationByHandle(handle.Get(), &information)) {
      error = LastError();
      return nullptr;
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        ::GetFileType(handle.Get()) != FILE_TYPE_DISK) {
      error = std::make_error_code((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                                       ? std::errc::is_a_directory
                                       : std::errc::invalid_argument);
      return nullptr;
    }
    error.clear();
    const std::uint64_t size =
        (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    return std::make_unique<WinReadableFile>(std::move(handle), size);
  }

  // The file takes the access rules of its folder: beside an installed file, that is what the
  // file will need once it takes the target's place.
  std::unique_ptr<WritableFile> CreateUnique(const std::string& prefix, std::string& path,
                                             std::error_code& error) override {
    OwnedHandle created;
    error = MakeUnique(prefix, path, [&](const std::string& candidate) {
      created = Open(candidate, kAppendAccess, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
      return created.Valid() ? std::error_code() : LastError();
    });
    if (error) return nullptr;
    return std::make_unique<WinWritableFile>(std::move(created));
  }

  std::unique_ptr<WritableFile> OpenForAppend(const std::string& path, unsigned mode,
                                              std::error_code& error) override {
    OwnedHandle handle = Open(path, kAppendAccess, OPEN_ALWAYS, WithMode(0, mode));
    if (!handle.Valid()) {
      error = LastError();
      return nullptr;
    }
    error.clear();
    return std::make_unique<WinWritableFile>(std::move(handle));
  }

  std::error_code CreateUniqueFolder(const std::string& prefix, std::string& path) override {
    return MakeUnique(prefix, path, [](const std::string& candidate) {
      return ::CreateDirectoryW(Widen(candidate).c_str(), nullptr) ? std::error_code()
                                                                   : LastError();
    });
  }

  // A link is described, not followed: it is neither a regular file nor a folder. Permission
  // bits are made up as a Windows user sees the file: readable, writable unless read-only,
  // runnable when a program or a folder.
  FileInfo Stat(const std::string& path) override {
    FileInfo info;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) return info;
    const DWORD attributes = data.dwFileAttributes;
    const bool link =
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsLink(attributes, ReparseTag(path));
    info.exists = true;
    info.directory = !link && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info.regular = !link && !info.directory;
    info.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    info.modified = TimeOf(data.ftLastWriteTime);
    // The read-only attribute of a folder does not keep anyone from changing its entries.
    const bool readOnly = !info.directory && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    info.mode = readOnly ? 0444u : 0644u;
    if (info.directory || HasProgramExtension(path)) info.mode |= 0111u;
    return info;
  }

  // A folder may be written when entries may be added to it. The read-only attribute is
  // asked first: an administrator's open could pass over it.
  bool CanWrite(const std::string& path) override {
    const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) ==
        FILE_ATTRIBUTE_READONLY) {
      return false;
    }
    // As access() does, a file only busy (a running program) is not refused here: whoever
    // writes it learns that it is busy.
    return CanOpen(path, FILE_WRITE_DATA) || ::GetLastError() == ERROR_SHARING_VIOLATION;
  }
  // A folder may be entered; a file must be a program by its extension, as Windows runs it.
  bool CanExecute(const std::string& path) override {
    if (!IsFolder(path) && !HasProgramExtension(path)) return false;
    return CanOpen(path, FILE_EXECUTE);
  }

  // A read-only target or a folder in the target's place is not replaced, unlike POSIX.
  std::error_code Rename(const std::string& from, const std::string& to) override {
    std::error_code error = RenameReplacingOpenTarget(from, to);
    if (error == std::errc::function_not_supported) {
      error = ::MoveFileExW(Widen(from).c_str(), Widen(to).c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                  ? std::error_code()
                  : LastError();
    }
    // Windows says "access denied" of a writable file that it keeps because a running program,
    // or a holder without delete sharing, has it open; the core knows a busy file by EBUSY.
    if (error == std::errc::permission_denied && Stat(to).regular && CanWrite(to)) {
      return std::make_error_code(std::errc::device_or_resource_busy);
    }
    return error;
  }

  // A read-only file is not removed (EACCES), unlike POSIX: its attribute has to go first.
  // Without sharing, the open fails while any other handle (the writer's) is open; the file
  // goes when this handle closes.
  std::error_code RemoveUnlessInUse(const std::string& path) override {
    OwnedHandle handle(::CreateFileW(Widen(path).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE,
                                     nullptr));
    if (!handle.Valid()) {
      return ::GetLastError() == ERROR_SHARING_VIOLATION
                 ? std::make_error_code(std::errc::device_or_resource_busy)
                 : LastError();
    }
    if (!::CloseHandle(handle.Release())) return LastError();
    return {};
  }

  std::error_code Remove(const std::string& path) override {
    const std::wstring wide = Widen(path);
    if (::DeleteFileW(wide.c_str())) return {};
    const std::error_code error = LastError();
    // Folders, and links to folders, go with RemoveDirectoryW.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      if (::RemoveDirectoryW(wide.c_str())) return {};
      return LastError();
    }
    return error;
  }

  // Only the owner's write bit means something here; a folder keeps its attributes, as the
  // read-only attribute would not protect its entries.
  std::error_code SetMode(const std::string& path, unsigned mode) override {
    const std::wstring wide = Widen(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
    if (!::SetFileAttributesW(wide.c_str(), WithMode(attributes, mode))) return LastError();
    return {};
  }

  // The folder takes the access rules of its parent; mode is not used.
  std::error_code CreateFolder(const std::string& path, unsigned /*mode*/) override {
    if (::CreateDirectoryW(Widen(path).c_str(), nullptr)) return {};
    const std::error_code error = LastError();
    // A link to a folder, or a drive's root, serves as the folder.
    if ((error == std::errc::file_exists || error == std::errc::permission_denied) &&
        IsFolder(path)) {
      return {};
    }
    return error;
  }

  std::error_code CreateFolders(const std::string& path) override {
    const std::size_t root = RootLength(path);
    std::string folder = path;
    while (folder.size() > std::max<std::size_t>(root, 1) && IsSeparator(folder.back()))
      folder.pop_back();
    if (folder.size() <= root || Stat(folder).directory) return {};
    const auto separator =
        std::find_if(folder.rbegin(), folder.rend(), [](char c) { return IsSeparator(c); });
    const auto parent = static_cast<std::size_t>(folder.rend() - separator);
    if (parent > root) {
      if (const std::error_code error = CreateFolders(folder.substr(0, parent - 1))) return error;
    }
    return CreateFolder(folder, 0777);
  }

  // Flushing a folder opened for writing makes its entries durable on NTFS.
  std::error_code SyncFolder(const std::string& path) override {
    OwnedHandle folder = OpenAny(path, GENERIC_READ | GENERIC_WRITE);
    if (!folder.Valid() || !::FlushFileBuffers(folder.Get())) return LastError();
    return Closed(folder);
  }

  // Windows flushes a whole volume only for an administrator, who may open it for writing, and
  // shares have no volume to flush from here: callers flush files one by one instead (they ask
  // SyncsWholeFileSystem). NTFS journals the renames and folder entries themselves.
  bool SyncsWholeFileSystem() override { return false; }

  std::error_code SyncFileSystemOf(const std::string&) override { return {}; }

  std::unique_ptr<FileLock> TryLock(const std::string& path, std::error_code& error) override {
    OwnedHandle handle = Open(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (!handle.Valid()) {
      error = LastError();
      return nullptr;
    }
    error = LockWithoutWaiting(handle.Get());
    if (error) return nullptr;
    return std::make_unique<WinFileLock>(std::move(handle));
  }

  std::unique_ptr<LockedFile> TryLockForWriting(const std::string& path, unsigned mode,
                                                std::error_code& error) override {
    OwnedHandle handle = Open(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, WithMode(0, mode));
    if (!handle.Valid()) {
      error = LastError();
      return nullptr;
    }
    error = LockWithoutWaiting(handle.Get());
    if (error) return nullptr;
    return std::make_unique<WinLockedFile>(std::move(handle));
  }

  std::optional<std::uint64_t> FreeSpace(const std::string& path, std::error_code& error) override {
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(Widen(path).c_str(), &available, nullptr, nullptr)) {
      error = LastError();
      return std::nullopt;
    }
    error.clear();
    return available.QuadPart;
  }

  std::vector<FolderEntry> ListFolder(const std::string& path, std::error_code& error) override {
    std::wstring pattern = Widen(path);
    if (pattern.empty() || !IsSeparator(pattern.back())) pattern.push_back(L'\\');
    pattern.push_back(L'*');
    WIN32_FIND_DATAW found{};
    const HANDLE first =
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                           FIND_FIRST_EX_LARGE_FETCH);
    std::vector<FolderEntry> entries;
    if (first == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      // A drive's root may hold nothing at all, not even "." and "..".
      if (code == ERROR_FILE_NOT_FOUND) {
        error.clear();
        return entries;
      }
      error = win::ErrorFrom(code);
      return {};
    }
    const Search search(first);
    do {
      const std::wstring_view name = found.cFileName;
      if (name != L"." && name != L"..") entries.push_back(EntryOf(found));
    } while (::FindNextFileW(search.get(), &found));
    if (::GetLastError() != ERROR_NO_MORE_FILES) {
      error = LastError();
      return {};
    }
    error.clear();
    return entries;
  }
};

}  // namespace

FileSystem& FileSystem::Default() {
  static WinFileSystem files;
  return files;
}

}  // namespace platform
