#include <sys/stat.h>

#include <optional>

#include "files/ZipData.h"
#include "files/ZipFormat.h"
#include "files/ZipPath.h"
#include "files/ZipRead.h"
#include "platform/SystemPaths.h"

namespace files {
namespace {

constexpr mode_t kNewFileMode = 0644;

std::string InUseMessage(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return "File " + name + " is still in use.\r\rPlease Close it for update.";
}

}  // namespace

bool TZipRead::UnZipFile(int aIndex, const std::string& destPath) {
  if (aIndex < 0 || aIndex >= Count() || destPath.empty()) return false;
  if (!zip::IsFolder(destPath)) return false;
  const TZipEntry& entry = entries_[static_cast<std::size_t>(aIndex)];
  const std::optional<std::string> relative = zip::SafeRelativePath(entry.Name);
  if (!relative) {
    ui_.Error("File " + entry.Name + " would be written outside the destination folder.");
    return false;
  }
  return WriteEntry(entry, platform::WithTrailingSeparator(destPath) + *relative);
}

// The new file is written beside the target and takes its place only once its size and
// CRC-32 are right and it is on disk; until then the former file stays as it was. A running
// program or an open file is replaced like any other; where the former file cannot be
// (a folder in its place, a read-only folder, an immutable file), the operator is asked to
// set it right and the step tries again.
bool TZipRead::WriteEntry(const TZipEntry& entry, const std::string& target) {
  const std::optional<std::time_t> time = zip::DosToTime(entry.zlastModDate, entry.zlastModTime);
  const zip::TargetState former = zip::StateOf(target);
  if (former.regular && time && former.size == entry.zfullSize &&
      zip::SameDosSlot(former.modified, *time)) {
    return true;
  }
  if (!zip::MakeFolders(platform::FolderOf(target))) return false;

  int attempt = 0;
  auto mayRetry = [&] {
    return former.exists && ui_.RetryAfterError(InUseMessage(entry.Name), ++attempt);
  };

  std::unique_ptr<TempFileBeside> temp;
  for (;;) {
    temp = std::make_unique<TempFileBeside>(target);
    if (temp->Created()) break;
    if (!mayRetry()) return false;
  }
  const zip::DataResult data = zip::CopyEntryData(
      file_.Get(), entry,
      [&](const unsigned char* bytes, std::size_t size) { return temp->Write(bytes, size); });
  if (data == zip::DataResult::Bad) {
    ui_.Error("CRC: " + entry.Name);
    return false;
  }
  if (data != zip::DataResult::Ok) return false;
  // A replaced file keeps its permissions, so an installed program stays executable.
  const mode_t mode = former.regular ? (former.mode & 0777) : kNewFileMode;
  if (!temp->Finish(mode, time, !defer_)) return false;
  if (defer_) {
    deferred_.push_back(
        {std::move(temp), entry.Name, platform::FolderOf(target), former.exists, time.has_value()});
    return time.has_value();
  }
  // A date the entry cannot hold leaves the file written but its time unset.
  return MoveIntoPlace(*temp, entry.Name, former.exists) && time.has_value();
}

bool TZipRead::MoveIntoPlace(TempFileBeside& file, const std::string& name, bool formerExists) {
  int attempt = 0;
  while (!file.Replace()) {
    if (!formerExists || !ui_.RetryAfterError(InUseMessage(name), ++attempt)) return false;
  }
  return true;
}

bool TZipRead::ReplaceDeferred() {
  bool all = true;
  if (!deferred_.empty() && !zip::SyncFileSystemOf(deferred_.front().folder)) {
    // Not on disk for sure: the targets keep their former content.
    deferred_.clear();
    return false;
  }
  for (Deferred& pending : deferred_) {
    all = MoveIntoPlace(*pending.file, pending.name, pending.formerExists) && all;
  }
  // The renames themselves reach the disk too.
  if (!deferred_.empty()) all = zip::SyncFileSystemOf(deferred_.front().folder) && all;
  deferred_.clear();
  return all;
}

}  // namespace files
