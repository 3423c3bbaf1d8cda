#include "files/ZipRead.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "files/ZipFormat.h"
#include "platform/Charset.h"

namespace files {
namespace {

using zip::Le16;
using zip::Le32;

constexpr std::size_t kScanChunk = 64 * 1024;

// First position from start up to size - 5 that holds the local header signature, read a
// chunk at a time so that a large file that is no archive costs no memory.
std::optional<std::uint64_t> FindLocalHeader(int fd, std::uint64_t start, std::uint64_t size) {
  if (size < 5 || size - 5 < start) return std::nullopt;
  const std::uint64_t last = size - 5;
  std::vector<unsigned char> buffer(kScanChunk + 3);
  for (std::uint64_t pos = start; pos <= last; pos += kScanChunk) {
    // Three bytes more than the chunk, so a signature across its end is still seen.
    const auto length =
        static_cast<std::size_t>(std::min<std::uint64_t>(size - pos, buffer.size()));
    if (!zip::ReadAt(fd, pos, buffer.data(), length)) return std::nullopt;
    const std::size_t positions =
        static_cast<std::size_t>(std::min<std::uint64_t>(last - pos + 1, kScanChunk));
    const unsigned char* from = buffer.data();
    const unsigned char* const end = buffer.data() + positions;
    while (from < end) {
      const auto* hit = static_cast<const unsigned char*>(
          std::memchr(from, 'P', static_cast<std::size_t>(end - from)));
      if (hit == nullptr) break;
      if (Le32(hit) == zip::kLocalSignature)
        return pos + static_cast<std::uint64_t>(hit - buffer.data());
      from = hit + 1;
    }
  }
  return std::nullopt;
}

// The end record's position in a block of blockSize bytes whose last tail bytes are given;
// tried from blockSize - 22 backwards, at most 32 positions and none at or below the
// block's start once more than one was tried.
std::optional<std::uint64_t> FindEndRecord(const std::vector<unsigned char>& tail,
                                           std::uint64_t blockSize) {
  const std::uint64_t tailStart = blockSize - tail.size();
  for (int back = 0; back < zip::kEndSearchPositions; ++back) {
    const std::uint64_t remaining = blockSize - static_cast<std::uint64_t>(back);
    if (back > 0 && remaining <= zip::kEndRecordSize) break;
    const std::uint64_t pos = remaining - zip::kEndRecordSize;
    if (Le32(tail.data() + (pos - tailStart)) == zip::kEndSignature) return pos;
  }
  return std::nullopt;
}

bool IsFolderName(const std::string& stored) {
  return !stored.empty() && (stored.back() == '/' || stored.back() == '\\');
}

std::string EntryName(const std::string& stored) {
  std::string name = stored.substr(0, zip::kMaxNameBytes);
  std::replace(name.begin(), name.end(), '\\', '/');
  return platform::FromLocale(name);
}

// What the end record says, positions counted from the first local header.
struct EndRecord {
  std::uint64_t position = 0;
  std::uint16_t total = 0;
  std::uint64_t directory = 0;
};

std::optional<EndRecord> ReadEndRecord(int fd, std::uint64_t base, std::uint64_t blockSize) {
  if (blockSize < zip::kEndRecordSize) return std::nullopt;
  const auto tailSize = static_cast<std::size_t>(
      std::min<std::uint64_t>(blockSize, zip::kEndRecordSize + zip::kEndSearchPositions - 1));
  std::vector<unsigned char> tail(tailSize);
  if (!zip::ReadAt(fd, base + blockSize - tailSize, tail.data(), tailSize)) return std::nullopt;
  const std::optional<std::uint64_t> position = FindEndRecord(tail, blockSize);
  if (!position) return std::nullopt;
  const unsigned char* end = tail.data() + (*position - (blockSize - tailSize));
  return EndRecord{*position, Le16(end + 10), Le32(end + 16)};
}

enum class Record { Bad, Skipped, Usable };

// Reads the directory record at record and its entry's local header, and steps record on.
// The record lies before the end record; the local header, name and extra field, and a
// usable entry's data, lie before the directory.
Record ReadRecord(int fd, std::uint64_t base, const EndRecord& end, std::uint64_t& record,
                  TZipEntry& entry) {
  std::array<unsigned char, zip::kCentralHeaderSize> central{};
  if (record + central.size() > end.position ||
      !zip::ReadAt(fd, base + record, central.data(), central.size()) ||
      Le32(central.data()) != zip::kCentralSignature) {
    return Record::Bad;
  }
  const std::uint64_t header = Le32(central.data() + 42);
  std::array<unsigned char, zip::kLocalHeaderSize> local{};
  if (header + local.size() > end.directory ||
      !zip::ReadAt(fd, base + header, local.data(), local.size()) ||
      Le32(local.data()) != zip::kLocalSignature) {
    return Record::Bad;
  }
  const std::uint16_t nameLen = Le16(local.data() + 26);
  const std::uint16_t extraLen = Le16(local.data() + 28);
  entry.zzipMethod = Le16(local.data() + 8);
  entry.zlastModTime = Le16(local.data() + 10);
  entry.zlastModDate = Le16(local.data() + 12);
  entry.zcrc32 = Le32(local.data() + 14);
  entry.zzipSize = Le32(local.data() + 18);
  entry.zfullSize = Le32(local.data() + 22);
  entry.dataOffset = header + zip::kLocalHeaderSize + nameLen + extraLen;
  std::string stored(nameLen, '\0');
  if (entry.dataOffset > end.directory ||
      !zip::ReadAt(fd, base + header + local.size(), stored.data(), nameLen)) {
    return Record::Bad;
  }
  // The record is taken to be as long as its entry's local name, not its own.
  record +=
      zip::kCentralHeaderSize + nameLen + Le16(central.data() + 30) + Le16(central.data() + 32);
  if (record > end.position) return Record::Bad;

  if (entry.zzipMethod != zip::kStored && entry.zzipMethod != zip::kDeflated) {
    return Record::Skipped;
  }
  if (IsFolderName(stored)) return Record::Skipped;
  // A stored entry's data are as long as its uncompressed size.
  const std::uint64_t dataLen = entry.zzipMethod == zip::kStored ? entry.zfullSize : entry.zzipSize;
  if (entry.dataOffset + dataLen > end.directory) return Record::Bad;
  entry.dataOffset += base;
  entry.Name = EntryName(stored);
  return Record::Usable;
}

}  // namespace

TZipRead::TZipRead(const std::string& aFileName, session::UiPort& ui, std::uint64_t zipStartOffset,
                   std::uint64_t size, bool showMessageBoxOnError)
    : ui_(ui) {
  std::uint64_t fileSize = 0;
  Fd fd = zip::OpenForReading(aFileName, fileSize);
  if (!fd.Valid()) return;
  // Never look past the end of the file, whatever size the caller gave.
  if (size == 0 || size > fileSize) size = fileSize;
  const std::optional<std::uint64_t> start = FindLocalHeader(fd.Get(), zipStartOffset, size);
  if (!start) {
    if (showMessageBoxOnError) ui_.Error("No ZIP found");
    return;
  }
  file_ = std::move(fd);
  fZipStartOffset = *start;
  if (!ReadDirectory(size - fZipStartOffset)) {
    entries_.clear();
    file_.Close();
  }
}

// Reads the directory of the block that starts at the first local header. Every offset and
// length taken from the archive is checked against the block before it is used, so a
// damaged or hostile archive is refused instead of read outside the file.
bool TZipRead::ReadDirectory(std::uint64_t blockSize) {
  const std::optional<EndRecord> end = ReadEndRecord(file_.Get(), fZipStartOffset, blockSize);
  if (!end) {
    ui_.Error("ZIP format");
    return false;
  }
  if (end->directory > end->position + zip::kEndRecordSize) return false;
  // Every record takes 46 bytes at least: a count that cannot fit is no directory.
  if (end->directory + std::uint64_t{end->total} * zip::kCentralHeaderSize > end->position) {
    ui_.Error("ZIP format");
    return false;
  }
  entries_.reserve(end->total);
  std::uint64_t record = end->directory;
  for (unsigned i = 0; i < end->total; ++i) {
    TZipEntry entry;
    const Record kind = ReadRecord(file_.Get(), fZipStartOffset, *end, record, entry);
    if (kind == Record::Bad) {
      ui_.Error("ZIP format");
      return false;
    }
    if (kind == Record::Usable) entries_.push_back(std::move(entry));
  }
  return true;
}

}  // namespace files
