#include "files/zip/Reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "files/zip/Format.h"
#include "files/zip/SafePath.h"
#include "text/Text.h"

namespace files::zip {
namespace {

constexpr std::size_t kScanChunk = 64 * 1024;

std::string FileNameOf(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// First position from start up to size - 5 that holds the local header signature, read a
// chunk at a time so that a large file that is no archive costs no memory.
std::optional<std::uint64_t> FindLocalHeader(platform::ReadableFile& file, std::uint64_t start,
                                             std::uint64_t size, std::error_code& error) {
  if (size < 5 || size - 5 < start) return std::nullopt;
  const std::uint64_t last = size - 5;
  std::vector<unsigned char> buffer(kScanChunk + 3);
  for (std::uint64_t pos = start; pos <= last; pos += kScanChunk) {
    // Three bytes more than the chunk, so a signature across its end is still seen.
    const auto length =
        static_cast<std::size_t>(std::min<std::uint64_t>(size - pos, buffer.size()));
    error = file.ReadAt(pos, buffer.data(), length);
    if (error) return std::nullopt;
    const auto positions =
        static_cast<std::size_t>(std::min<std::uint64_t>(last - pos + 1, kScanChunk));
    const unsigned char* from = buffer.data();
    const unsigned char* const end = buffer.data() + positions;
    while (from < end) {
      const auto* hit = static_cast<const unsigned char*>(
          std::memchr(from, 'P', static_cast<std::size_t>(end - from)));
      if (hit == nullptr) break;
      if (Le32(hit) == kLocalSignature)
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
  for (int back = 0; back < kEndSearchPositions; ++back) {
    const std::uint64_t remaining = blockSize - static_cast<std::uint64_t>(back);
    if (back > 0 && remaining <= kEndRecordSize) break;
    const std::uint64_t pos = remaining - kEndRecordSize;
    if (Le32(tail.data() + (pos - tailStart)) == kEndSignature) return pos;
  }
  return std::nullopt;
}

bool IsFolderName(const std::string& stored) {
  return !stored.empty() && (stored.back() == '/' || stored.back() == '\\');
}

// A name flagged as UTF-8 is read so, and nothing when it is not UTF-8. Many writers leave
// the flag unset on UTF-8 names too; any other name comes from a Windows of the vendor's and
// is read in its ANSI code page.
std::optional<std::string> EntryName(std::string stored, bool flaggedUtf8) {
  std::replace(stored.begin(), stored.end(), '\\', '/');
  if (text::ValidUtf8(stored) == stored) return stored;
  if (flaggedUtf8) return std::nullopt;
  return text::Cp1252ToUtf8(stored);
}

// Where the directory lies, positions counted from the first local header.
struct Directory {
  std::uint64_t offset = 0;
  // The records end here: at the ZIP64 end record, else at the end record.
  std::uint64_t end = 0;
  std::uint64_t total = 0;
};

// Reads at positions counted from the first local header; the first failure is kept.
class Block {
 public:
  Block(platform::ReadableFile& file, std::uint64_t base) : file_(file), base_(base) {}

  bool Read(std::uint64_t position, void* buffer, std::size_t size) {
    if (!error_) error_ = file_.ReadAt(base_ + position, buffer, size);
    return !error_;
  }
  const std::error_code& Error() const { return error_; }
  std::uint64_t Base() const { return base_; }

 private:
  platform::ReadableFile& file_;
  std::uint64_t base_;
  std::error_code error_;
};

// The ZIP64 end record that a locator just before the end record leads to; the directory
// as the end record says when there is no locator.
std::optional<Directory> ReadZip64End(Block& block, std::uint64_t endPosition,
                                      Directory directory) {
  if (endPosition < kZip64LocatorSize) return directory;
  std::array<unsigned char, kZip64LocatorSize> locator{};
  if (!block.Read(endPosition - kZip64LocatorSize, locator.data(), locator.size())) {
    return std::nullopt;
  }
  if (Le32(locator.data()) != kZip64LocatorSignature) return directory;
  const std::uint64_t record = Le64(locator.data() + 8);
  if (record > endPosition - kZip64LocatorSize ||
      endPosition - kZip64LocatorSize - record < kZip64EndSize) {
    return std::nullopt;
  }
  std::array<unsigned char, kZip64EndSize> end{};
  if (!block.Read(record, end.data(), end.size()) || Le32(end.data()) != kZip64EndSignature) {
    return std::nullopt;
  }
  return Directory{Le64(end.data() + 48), record, Le64(end.data() + 32)};
}

std::optional<Directory> ReadDirectoryPosition(Block& block, std::uint64_t blockSize) {
  if (blockSize < kEndRecordSize) return std::nullopt;
  const auto tailSize = static_cast<std::size_t>(
      std::min<std::uint64_t>(blockSize, kEndRecordSize + kEndSearchPositions - 1));
  std::vector<unsigned char> tail(tailSize);
  if (!block.Read(blockSize - tailSize, tail.data(), tailSize)) return std::nullopt;
  const std::optional<std::uint64_t> position = FindEndRecord(tail, blockSize);
  if (!position) return std::nullopt;
  const unsigned char* end = tail.data() + (*position - (blockSize - tailSize));
  std::optional<Directory> directory =
      ReadZip64End(block, *position, Directory{Le32(end + 16), *position, Le16(end + 10)});
  // Every record takes 46 bytes at least: a count that cannot fit is no directory.
  if (!directory || directory->offset > directory->end ||
      (directory->end - directory->offset) / kCentralHeaderSize < directory->total) {
    return std::nullopt;
  }
  return directory;
}

// The 64-bit values of a directory record's ZIP64 extra field, for each of its fields that
// holds the marker, in their order: size, compressed size, local header offset.
bool ReadZip64Extra(const std::string& extra, std::array<std::uint64_t*, 3> fields) {
  std::size_t at = 0;
  while (extra.size() - at >= 4) {
    const auto* block = reinterpret_cast<const unsigned char*>(extra.data() + at);
    const std::uint16_t id = Le16(block);
    const std::size_t length = Le16(block + 2);
    if (length > extra.size() - at - 4) return false;
    if (id == kZip64ExtraId) {
      std::size_t used = 0;
      for (std::uint64_t* field : fields) {
        if (*field != kZip64Marker32) continue;
        if (length - used < 8) return false;
        *field = Le64(block + 4 + used);
        used += 8;
      }
      return true;
    }
    at += 4 + length;
  }
  return false;
}

// The bytes of the archive that a record claims: its local header, name and extra field, and
// for a file its data.
struct Span {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

// What a directory record holds.
struct Record {
  enum class Kind { Bad, Folder, File, Refused } kind = Kind::Bad;
  Entry entry;
  Span span;
  // Why a file of the archive cannot be installed as the archive holds it.
  std::string refusal;
};

// What a directory record says of its entry: CRC and sizes (in entry) and where its local
// header lies, with the lengths of the record's own extra field and comment.
struct CentralRecord {
  Entry entry;
  std::uint64_t header = 0;
  std::uint16_t extraLen = 0;
  std::uint16_t commentLen = 0;
};

// The directory record at record, which lies before the directory's end; 64-bit sizes and
// position come from its ZIP64 extra field where the record holds the marker.
std::optional<CentralRecord> ReadCentralRecord(Block& block, const Directory& directory,
                                               std::uint64_t record) {
  std::array<unsigned char, kCentralHeaderSize> central{};
  if (record > directory.end || directory.end - record < central.size() ||
      !block.Read(record, central.data(), central.size()) ||
      Le32(central.data()) != kCentralSignature) {
    return std::nullopt;
  }
  CentralRecord read;
  const std::uint16_t nameLen = Le16(central.data() + 28);
  read.extraLen = Le16(central.data() + 30);
  read.commentLen = Le16(central.data() + 32);
  Entry& entry = read.entry;
  entry.crc = Le32(central.data() + 16);
  entry.compressedSize = Le32(central.data() + 20);
  entry.size = Le32(central.data() + 24);
  read.header = Le32(central.data() + 42);
  if (entry.size == kZip64Marker32 || entry.compressedSize == kZip64Marker32 ||
      read.header == kZip64Marker32) {
    const std::uint64_t at = record + kCentralHeaderSize + nameLen;
    std::string extra(read.extraLen, '\0');
    if (at > directory.end || directory.end - at < extra.size() ||
        !block.Read(at, extra.data(), extra.size()) ||
        !ReadZip64Extra(extra, {&entry.size, &entry.compressedSize, &read.header})) {
      return std::nullopt;
    }
  }
  return read;
}

// What an entry's local header holds besides the method and time.
struct LocalHeader {
  std::uint16_t flags = 0;
  // The name as the archive stores it.
  std::string stored;
  std::uint32_t crc = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t size = 0;
};

// The local header at header and its name, which lie before the directory; gives entry its
// method, time and data position (counted from the first local header).
std::optional<LocalHeader> ReadLocalHeader(Block& block, const Directory& directory,
                                           std::uint64_t header, Entry& entry) {
  std::array<unsigned char, kLocalHeaderSize> local{};
  if (header > directory.offset || directory.offset - header < local.size() ||
      !block.Read(header, local.data(), local.size()) || Le32(local.data()) != kLocalSignature) {
    return std::nullopt;
  }
  LocalHeader read;
  read.flags = Le16(local.data() + 6);
  const std::uint16_t nameLen = Le16(local.data() + 26);
  const std::uint16_t extraLen = Le16(local.data() + 28);
  entry.method = Le16(local.data() + 8);
  entry.dosTime = Le16(local.data() + 10);
  entry.dosDate = Le16(local.data() + 12);
  read.crc = Le32(local.data() + 14);
  read.compressedSize = Le32(local.data() + 18);
  read.size = Le32(local.data() + 22);
  const std::uint64_t nameAt = header + kLocalHeaderSize;
  entry.dataOffset = nameAt + nameLen + extraLen;
  read.stored.assign(nameLen, '\0');
  if (entry.dataOffset > directory.offset || !block.Read(nameAt, read.stored.data(), nameLen)) {
    return std::nullopt;
  }
  return read;
}

// Whether the local header repeats the directory's CRC and sizes, unless it defers them to a
// data descriptor or to the ZIP64 extra field. When the two disagree, which to believe is a
// guess, and ZIP readers guess apart: a damaged flag byte leaves the zeros of a streamed
// entry's local header, an empty file.
bool LocalHeaderAgrees(const LocalHeader& local, const Entry& entry) {
  if ((local.flags & kSizesDeferred) != 0) return true;
  const bool sizesHere = local.compressedSize != kZip64Marker32 && local.size != kZip64Marker32;
  return local.crc == entry.crc &&
         (!sizesHere || (local.compressedSize == entry.compressedSize && local.size == entry.size));
}

// What the entry whose records were read is: a folder, a file to install, a file that cannot
// be installed as the archive holds it, or damage (its data outside the block).
Record Classify(const Directory& directory, std::uint64_t base, std::uint64_t header, Entry entry,
                const LocalHeader& local) {
  Record read;
  read.span = Span{header, entry.dataOffset};
  auto refuse = [&read](std::string text) {
    read.kind = Record::Kind::Refused;
    read.refusal = std::move(text);
    return read;
  };
  if (IsFolderName(local.stored)) {
    read.kind = Record::Kind::Folder;
    return read;
  }
  std::optional<std::string> name = EntryName(local.stored, (local.flags & kUtf8Name) != 0);
  if (!name) {
    return refuse("File " + text::ValidUtf8(local.stored) +
                  " has a name marked as UTF-8 that is not UTF-8.");
  }
  if (entry.method != kStored && entry.method != kDeflated) {
    return refuse("File " + *name + " is compressed with method " + std::to_string(entry.method) +
                  ", which cannot be read.");
  }
  // A stored entry's data are as long as its uncompressed size.
  const std::uint64_t dataLen = entry.method == kStored ? entry.size : entry.compressedSize;
  if (dataLen > directory.offset - entry.dataOffset) return read;
  read.span.end = entry.dataOffset + dataLen;
  if (!LocalHeaderAgrees(local, entry)) {
    return refuse("File " + *name +
                  " has another size or CRC in its local header than in the directory.");
  }
  entry.dataOffset += base;
  entry.name = *std::move(name);
  read.entry = std::move(entry);
  read.kind = Record::Kind::File;
  return read;
}

// Reads the directory record at record and its entry's local header, and steps record on.
// Name, method and time come from the local header; CRC and sizes from the record.
Record ReadRecord(Block& block, const Directory& directory, std::uint64_t& record) {
  std::optional<CentralRecord> central = ReadCentralRecord(block, directory, record);
  if (!central) return Record{};
  const std::optional<LocalHeader> local =
      ReadLocalHeader(block, directory, central->header, central->entry);
  if (!local) return Record{};
  // The record is taken to be as long as its entry's local name, not its own.
  record += kCentralHeaderSize + local->stored.size() + central->extraLen + central->commentLen;
  if (record > directory.end) return Record{};
  return Classify(directory, block.Base(), central->header, std::move(central->entry), *local);
}

// No two records may claim the same bytes: a directory whose records share data would have
// one entry written many times over.
bool SpansApart(std::vector<Span>& spans) {
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.begin < b.begin; });
  for (std::size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].begin < spans[i - 1].end) return false;
  }
  return true;
}

// Two entries for one target would leave it to the order of the directory which one stays.
bool NamesUnique(const std::vector<Entry>& entries) {
  std::unordered_set<std::string> targets;
  targets.reserve(entries.size());
  for (const Entry& entry : entries) {
    if (!targets.insert(SafeRelativePath(entry.name).value_or(entry.name)).second) return false;
  }
  return true;
}

// The file entries of the block that starts at the first local header. Every offset and
// length taken from the archive is checked against the block before it is used, so a
// damaged or hostile archive is refused instead of read outside the file.
std::variant<std::vector<Entry>, Failure> ReadEntries(Block& block, std::uint64_t blockSize,
                                                      const std::string& fileName) {
  auto bad = [&] {
    return block.Error() ? ReadFailure(fileName, block.Error()) : Failure{"ZIP format"};
  };
  const std::optional<Directory> directory = ReadDirectoryPosition(block, blockSize);
  if (!directory) return bad();
  std::vector<Entry> entries;
  entries.reserve(static_cast<std::size_t>(directory->total));
  std::vector<Span> spans;
  spans.reserve(static_cast<std::size_t>(directory->total));
  // Every record up to the directory's end is read, as other ZIP readers do, even when the
  // end record counts fewer: the package is installed whole.
  // A damaged archive is told as such before any of its entries is refused.
  std::optional<Failure> refused;
  std::uint64_t records = 0;
  for (std::uint64_t record = directory->offset; record < directory->end; ++records) {
    Record read = ReadRecord(block, *directory, record);
    if (read.kind == Record::Kind::Bad) return bad();
    if (read.kind == Record::Kind::Refused && !refused) refused = Failure{read.refusal};
    spans.push_back(read.span);
    if (read.kind == Record::Kind::File) entries.push_back(std::move(read.entry));
  }
  if (records < directory->total || !SpansApart(spans) || !NamesUnique(entries)) return bad();
  if (refused) return *std::move(refused);
  return entries;
}

}  // namespace

std::variant<Reader, Failure> Reader::Open(platform::FileSystem& files, const std::string& path,
                                           std::uint64_t startOffset, std::uint64_t size) {
  const std::string fileName = FileNameOf(path);
  std::error_code error;
  std::unique_ptr<platform::ReadableFile> file = files.OpenForRead(path, error);
  if (!file) return ReadFailure(fileName, error);
  // Never look past the end of the file, whatever size the caller gave.
  if (size == 0 || size > file->Size()) size = file->Size();
  const std::optional<std::uint64_t> start = FindLocalHeader(*file, startOffset, size, error);
  if (error) return ReadFailure(fileName, error);
  if (!start) return Failure{"No ZIP found"};
  Block block(*file, *start);
  std::variant<std::vector<Entry>, Failure> entries = ReadEntries(block, size - *start, fileName);
  if (Failure* failure = std::get_if<Failure>(&entries)) return std::move(*failure);
  return Reader(fileName, std::move(file), std::get<std::vector<Entry>>(std::move(entries)));
}

Reader::Reader(std::string fileName, std::unique_ptr<platform::ReadableFile> file,
               std::vector<Entry> entries)
    : fileName_(std::move(fileName)), file_(std::move(file)), entries_(std::move(entries)) {}

}  // namespace files::zip
