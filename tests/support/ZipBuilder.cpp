#include "ZipBuilder.h"

#include <zlib.h>

#include <stdexcept>

namespace testsupport {
namespace {

void Le16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>(value >> 8);
}

void Le32(std::string& out, std::uint32_t value) {
  Le16(out, static_cast<std::uint16_t>(value & 0xffff));
  Le16(out, static_cast<std::uint16_t>(value >> 16));
}

std::uint16_t Size16(std::size_t size) {
  if (size > 0xffff) throw std::length_error("ZIP field over 16 bits");
  return static_cast<std::uint16_t>(size);
}

}  // namespace

std::uint16_t DosDate(int year, int month, int day) {
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

std::uint16_t DosTime(int hour, int minute, int second) {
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

std::string ZipBuilder::Build() {
  layout_ = ZipLayout{};
  std::string out = prefix_;
  std::string directory;
  for (const ZipEntryFields& e : entries_) {
    const std::string payload = e.payload ? *e.payload : e.method == 8 ? Deflate(e.data) : e.data;
    const std::uint32_t crc = e.crc.value_or(Crc32(e.data));
    const std::uint32_t fullSize = e.fullSize.value_or(static_cast<std::uint32_t>(e.data.size()));
    const std::uint32_t zipSize = e.zipSize.value_or(static_cast<std::uint32_t>(payload.size()));
    const std::size_t localOffset = out.size() - prefix_.size();
    layout_.local.push_back(out.size());
    Le32(out, 0x04034b50);
    Le16(out, 20);
    Le16(out, 0);
    Le16(out, e.method);
    Le16(out, e.dosTime);
    Le16(out, e.dosDate);
    Le32(out, crc);
    Le32(out, zipSize);
    Le32(out, fullSize);
    Le16(out, Size16(e.name.size()));
    Le16(out, Size16(e.localExtra.size()));
    out += e.name + e.localExtra + payload;

    const std::string& centralName = e.centralName ? *e.centralName : e.name;
    layout_.central.push_back(directory.size());
    Le32(directory, 0x02014b50);
    Le16(directory, 20);
    Le16(directory, 20);
    Le16(directory, 0);
    Le16(directory, e.method);
    Le16(directory, e.dosTime);
    Le16(directory, e.dosDate);
    Le32(directory, crc);
    Le32(directory, zipSize);
    Le32(directory, fullSize);
    Le16(directory, Size16(centralName.size()));
    Le16(directory, Size16(e.centralExtra.size()));
    Le16(directory, Size16(e.centralComment.size()));
    Le16(directory, 0);
    Le16(directory, 0);
    Le32(directory, 0);
    Le32(directory, static_cast<std::uint32_t>(localOffset));
    directory += centralName + e.centralExtra + e.centralComment;
  }
  const std::size_t directoryOffset = out.size() - prefix_.size();
  for (std::size_t& offset : layout_.central)
    offset += out.size();
  out += directory;
  layout_.end = out.size();
  Le32(out, 0x06054b50);
  Le16(out, 0);
  Le16(out, 0);
  Le16(out, Size16(entries_.size()));
  Le16(out, Size16(entries_.size()));
  Le32(out, static_cast<std::uint32_t>(directory.size()));
  Le32(out, static_cast<std::uint32_t>(directoryOffset));
  Le16(out, Size16(comment_.size()));
  out += comment_;
  return out;
}

std::string Deflate(std::string_view data) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

std::uint32_t Crc32(std::string_view data) {
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

void PutLe16(std::string& bytes, std::size_t offset, std::uint16_t value) {
  bytes.at(offset + 1) = static_cast<char>(value >> 8);
  bytes.at(offset) = static_cast<char>(value & 0xff);
}

void PutLe32(std::string& bytes, std::size_t offset, std::uint32_t value) {
  PutLe16(bytes, offset, static_cast<std::uint16_t>(value & 0xffff));
  PutLe16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace testsupport
