/*
 * Builds ZIP archives byte by byte for tests, letting each entry override names, sizes, checksums,
 * payloads and extra fields so malformed or unusual archives can be made. Assemble writes the
 * local headers, the central directory, the optional ZIP64 records and the end record, noting in
 * layout_ where each record starts and in holes_ where runs of zero bytes belong. Build inserts
 * those zeros into the returned string, while WriteSparse seeks over them in a file instead of
 * writing them. Deflate, Crc32 and the little-endian writers serve the builder and tests that
 * patch bytes afterwards.
 */
#include "ZipBuilder.h"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace testsupport {
namespace {

void Le16(std::string& out, std::uint16_t value) {
  // Little-endian: the low byte first, so 0x1234 becomes 0x34 then 0x12.
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>(value >> 8);
}

void Le32(std::string& out, std::uint32_t value) {
  Le16(out, static_cast<std::uint16_t>(value & 0xffff));
  Le16(out, static_cast<std::uint16_t>(value >> 16));
}

void Le64(std::string& out, std::uint64_t value) {
  Le32(out, static_cast<std::uint32_t>(value & 0xffffffff));
  Le32(out, static_cast<std::uint32_t>(value >> 32));
}

std::uint16_t Size16(std::size_t size) {
  // An oversized name, extra field, comment or entry count throws rather than being cut to 16
  // bits.
  if (size > 0xffff) throw std::length_error("ZIP field over 16 bits");
  return static_cast<std::uint16_t>(size);
}

}  // namespace

std::uint16_t DosDate(int year, int month, int day) {
  // Year since 1980 in bits 9 to 15, month in bits 5 to 8, day in bits 0 to 4: 2020-03-15 gives
  // (40 << 9) | (3 << 5) | 15 = 20591.
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

std::uint16_t DosTime(int hour, int minute, int second) {
  // Seconds are stored halved, so odd seconds round down: 12:30:45 gives (12 << 11) | (30 << 5) |
  // 22 = 25558.
  return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

ZipBuilder& ZipBuilder::Add(ZipEntryFields entry) {
  entries_.push_back(std::move(entry));
  return *this;
}

ZipBuilder& ZipBuilder::Prefix(std::string bytes) {
  prefix_ = std::move(bytes);
  return *this;
}

ZipBuilder& ZipBuilder::Comment(std::string comment) {
  comment_ = std::move(comment);
  return *this;
}

ZipBuilder& ZipBuilder::Zip64() {
  zip64_ = true;
  return *this;
}

std::string ZipBuilder::Build() {
  std::string out = Assemble();
  // Hole positions index the string without any zeros, so inserting from the last hole back leaves
  // the positions of earlier holes unchanged.
  for (auto hole = holes_.rbegin(); hole != holes_.rend(); ++hole) {
    out.insert(hole->first, std::string(static_cast<std::size_t>(hole->second), '\0'));
  }
  return out;
}

void ZipBuilder::WriteSparse(const std::string& path) {
  const std::string out = Assemble();
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  std::size_t from = 0;
  // Each hole position is an index into out, so writing up to it and then seeking length bytes
  // leaves exactly the zeros Build would insert.
  for (const auto& [at, length] : holes_) {
    file.write(out.data() + from, static_cast<std::streamsize>(at - from));
    file.seekp(static_cast<std::streamoff>(length), std::ios::cur);
    from = at;
  }
  file.write(out.data() + from, static_cast<std::streamsize>(out.size() - from));
  file.close();
  // The stream state is checked after close, so a failed open, write or close all throw.
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::string ZipBuilder::Assemble() {
  // layout_ and holes_ are rebuilt on each call, so Build and WriteSparse can each be called any
  // number of times.
  layout_ = ZipLayout{};
  holes_.clear();
  std::string out = prefix_;
  std::uint64_t holes = 0;
  // Positions in the file, holes counted.
  auto position = [&] { return out.size() + holes; };
  auto field32 = [&](std::uint64_t value) {
    // With ZIP64 every 32-bit size and offset field holds 0xffffffff, so readers take the values
    // from the ZIP64 records; without it, a value that does not fit throws.
    if (zip64_) return std::uint32_t{0xffffffff};
    if (value > 0xffffffff) throw std::length_error("ZIP field over 32 bits without ZIP64");
    return static_cast<std::uint32_t>(value);
  };
  std::string directory;
  for (const ZipEntryFields& e : entries_) {
    // An explicit payload is stored as given; otherwise method 8 deflates data and any other
    // method stores data as is, so a test can make stored bytes disagree with the method.
    const std::string payload = e.payload ? *e.payload : e.method == 8 ? Deflate(e.data) : e.data;
    // The CRC and full size default to those of the uncompressed data unless the entry overrides
    // them.
    const std::uint32_t crc = e.crc.value_or(Crc32(e.data));
    const std::uint64_t fullSize = e.fullSize.value_or(e.data.size());
    // The hole's zeros follow the payload and count as stored bytes, so a 10-byte payload with a
    // 4096-byte hole gives a zipSize of 4106.
    const std::uint64_t zipSize = e.zipSize ? *e.zipSize : payload.size() + e.hole;
    // Offsets written into the archive are counted from the end of the prefix; with a 100-byte
    // prefix the first entry's offset field is 0 while layout_.local records 100.
    const std::uint64_t localOffset = position() - prefix_.size();
    std::string localExtra = e.localExtra;
    std::string centralExtra = e.centralExtra;
    if (zip64_) {
      // Each ZIP64 extra field has id 1: the local one holds 16 bytes of both sizes, the central
      // one 24 bytes adding the local header offset; both go ahead of any extra the test supplies.
      std::string sizes;
      Le64(sizes, fullSize);
      Le64(sizes, zipSize);
      std::string local;
      Le16(local, 1);
      Le16(local, 16);
      localExtra = local + sizes + localExtra;
      std::string central;
      Le16(central, 1);
      Le16(central, 24);
      central += sizes;
      Le64(central, localOffset);
      centralExtra = central + centralExtra;
    }
    layout_.local.push_back(position());
    Le32(out, 0x04034b50);
    // Version needed to extract: 45 for ZIP64 records, 20 otherwise; the flags after it are zero.
    Le16(out, zip64_ ? 45 : 20);
    Le16(out, 0);
    Le16(out, e.method);
    Le16(out, e.dosTime);
    Le16(out, e.dosDate);
    Le32(out, crc);
    Le32(out, field32(zipSize));
    Le32(out, field32(fullSize));
    Le16(out, Size16(e.name.size()));
    Le16(out, Size16(localExtra.size()));
    out += e.name + localExtra + payload;
    if (e.hole > 0) {
      // The hole is recorded at the string index right after the payload, before its own zeros are
      // added to the running total.
      holes_.emplace_back(out.size(), e.hole);
      holes += e.hole;
    }

    // A separate central name lets a test make the central directory disagree with the local
    // header.
    const std::string& centralName = e.centralName ? *e.centralName : e.name;
    // Central positions are first relative to the directory's start and are moved once the
    // directory's place in the file is known.
    layout_.central.push_back(directory.size());
    Le32(directory, 0x02014b50);
    Le16(directory, zip64_ ? 45 : 20);
    Le16(directory, zip64_ ? 45 : 20);
    Le16(directory, 0);
    Le16(directory, e.method);
    Le16(directory, e.dosTime);
    Le16(directory, e.dosDate);
    Le32(directory, crc);
    Le32(directory, field32(zipSize));
    Le32(directory, field32(fullSize));
    Le16(directory, Size16(centralName.size()));
    Le16(directory, Size16(centralExtra.size()));
    Le16(directory, Size16(e.centralComment.size()));
    // Disk number start, internal attributes and external attributes are all zero.
    Le16(directory, 0);
    Le16(directory, 0);
    Le32(directory, 0);
    Le32(directory, field32(localOffset));
    directory += centralName + centralExtra + e.centralComment;
  }
  const std::uint64_t directoryOffset = position() - prefix_.size();
  // Adding the directory's file position turns each relative central offset into an absolute one.
  for (std::size_t& offset : layout_.central)
    offset += position();
  out += directory;
  if (zip64_) {
    // The ZIP64 end record states its own size as 44, counting the bytes after that field, then
    // the locator points back at the record and gives one disk.
    const std::uint64_t record = position() - prefix_.size();
    Le32(out, 0x06064b50);
    Le64(out, 44);
    Le16(out, 45);
    Le16(out, 45);
    Le32(out, 0);
    Le32(out, 0);
    Le64(out, entries_.size());
    Le64(out, entries_.size());
    Le64(out, directory.size());
    Le64(out, directoryOffset);
    Le32(out, 0x07064b50);
    Le32(out, 0);
    Le64(out, record);
    Le32(out, 1);
  }
  // layout_.end marks the classic end record, which comes after any ZIP64 records.
  layout_.end = position();
  // In ZIP64 mode the 16-bit counts hold 0xffff so readers take the counts from the ZIP64 record.
  const std::uint16_t count = zip64_ ? 0xffff : Size16(entries_.size());
  Le32(out, 0x06054b50);
  Le16(out, 0);
  Le16(out, 0);
  Le16(out, count);
  Le16(out, count);
  Le32(out, field32(directory.size()));
  Le32(out, field32(directoryOffset));
  Le16(out, Size16(comment_.size()));
  out += comment_;
  return out;
}

std::string Deflate(std::string_view data) {
  z_stream z{};
  // Negative window bits give raw deflate with no zlib header or trailer, the form ZIP stores.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // deflateBound sizes the buffer so one Z_FINISH call can hold all the output.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  // The buffer is cut to the bytes produced and the stream is freed before the result is checked,
  // so a failure leaks nothing.
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

std::uint32_t Crc32(std::string_view data) {
  // Starting crc32 from 0 gives the plain CRC-32 of the data.
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

void PutLe16(std::string& bytes, std::size_t offset, std::uint16_t value) {
  // The high byte is written first through at(), so an offset too close to the end throws before
  // any byte changes.
  bytes.at(offset + 1) = static_cast<char>(value >> 8);
  bytes.at(offset) = static_cast<char>(value & 0xff);
}

void PutLe32(std::string& bytes, std::size_t offset, std::uint32_t value) {
  PutLe16(bytes, offset, static_cast<std::uint16_t>(value & 0xffff));
  PutLe16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace testsupport
