#include "files/zip/Extraction.h"

#include <utility>

#include "files/zip/DosTime.h"
#include "files/zip/EntryData.h"
#include "files/zip/SafePath.h"
#include "platform/SystemPaths.h"

namespace files::zip {
namespace {

constexpr unsigned kNewFileMode = 0644;

std::string InUseText(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return "File " + name + " is still in use.\r\rPlease Close it for update.";
}

// Held open by another program: the one refusal that goes away once the operator acts.
bool InUse(const std::error_code& error) {
  return error == std::errc::device_or_resource_busy || error == std::errc::text_file_busy;
}

}  // namespace

Extraction::Extraction(platform::FileSystem& files, Reader& reader, std::string destination,
                       RetryQuestion retry)
    : files_(files),
      reader_(reader),
      destination_(platform::WithTrailingSeparator(std::move(destination))),
      retry_(std::move(retry)) {}

std::optional<Failure> Extraction::Stage(std::size_t index) {
  const Entry& entry = reader_.At(index);
  const std::optional<std::string> relative = SafeRelativePath(entry.name);
  if (!relative) {
    return Failure{"File " + entry.name + " would be written outside the destination folder."};
  }
  if (!files_.Stat(destination_).directory) {
    return WriteFailure(entry.name, std::make_error_code(std::errc::not_a_directory));
  }
  const std::string target = destination_ + *relative;
  // A date the entry cannot hold leaves the file's time as it is written; the entry still
  // installs, its content being checked by its CRC-32.
  const std::optional<std::time_t> time = DosToTime(entry.dosDate, entry.dosTime);
  const platform::FileInfo former = files_.Stat(target);
  if (former.regular && time && former.size == entry.size && SameDosSlot(former.modified, *time)) {
    return std::nullopt;
  }
  Staged staged{nullptr, entry.name};
  if (std::optional<Failure> refused = CheckReplaceable(staged.name, target)) return refused;
  if (const std::error_code error = files_.CreateFolders(platform::FolderOf(target))) {
    return WriteFailure(entry.name, error);
  }
  staged.file = std::make_unique<platform::TempFileBeside>(files_, target);
  if (!staged.file->Created()) return WriteFailure(entry.name, staged.file->CreateError());

  std::error_code error;
  const DataResult data = CopyEntryData(
      reader_.File(), entry, [&](std::string_view chunk) { return staged.file->Write(chunk); },
      error);
  if (data == DataResult::Bad) return Failure{"CRC: " + entry.name};
  if (data == DataResult::ReadFailed) return ReadFailure(reader_.FileName(), error);
  if (data == DataResult::WriteFailed) return WriteFailure(entry.name, error);
  // A replaced file keeps its permissions, so an installed program stays executable. One
  // flush for the whole package comes before the first rename where the system offers it;
  // elsewhere each file is flushed as it is finished.
  const unsigned mode = former.regular ? (former.mode & 0777) : kNewFileMode;
  if (const std::error_code finished =
          staged.file->Finish(mode, time, !files_.SyncsWholeFileSystem())) {
    return WriteFailure(entry.name, finished);
  }
  staged_.push_back(std::move(staged));
  return std::nullopt;
}

// A folder in the target's place, or a file that may not be written, is refused before any
// target is replaced, not found half-way through the renames.
std::optional<Failure> Extraction::CheckReplaceable(const std::string& name,
                                                    const std::string& target) {
  const platform::FileInfo info = files_.Stat(target);
  if (info.directory) return ReplaceFailure(name, std::make_error_code(std::errc::is_a_directory));
  if (info.regular && !files_.CanWrite(target)) {
    return ReplaceFailure(name, std::make_error_code(std::errc::permission_denied));
  }
  return std::nullopt;
}

std::optional<Failure> Extraction::Commit() {
  if (staged_.empty()) return std::nullopt;
  // Not on disk for sure: the targets keep their former content.
  if (const std::error_code error = files_.SyncFileSystemOf(destination_)) {
    return WriteFailure(destination_, error);
  }
  // Folders made for later entries may stand where an earlier entry's file goes.
  for (const Staged& staged : staged_) {
    if (std::optional<Failure> refused = CheckReplaceable(staged.name, staged.file->Target())) {
      return refused;
    }
  }
  for (Staged& staged : staged_) {
    if (std::optional<Failure> failed = MoveIntoPlace(staged)) return failed;
    replaced_.push_back(staged.name);
  }
  // The renames themselves reach the disk too.
  if (const std::error_code error = files_.SyncFileSystemOf(destination_)) {
    return WriteFailure(destination_, error);
  }
  staged_.clear();
  return std::nullopt;
}

std::optional<Failure> Extraction::MoveIntoPlace(Staged& staged) {
  for (int attempt = 1;; ++attempt) {
    const std::error_code error = staged.file->Replace();
    if (!error) return std::nullopt;
    if (!InUse(error)) return ReplaceFailure(staged.name, error);
    const std::string text = InUseText(staged.name);
    if (!retry_(text, attempt)) return Failure{text, true};
  }
}

std::vector<std::string> Extraction::NotReplaced() const {
  std::vector<std::string> names;
  for (std::size_t i = replaced_.size(); i < staged_.size(); ++i)
    names.push_back(staged_[i].name);
  return names;
}

}  // namespace files::zip
