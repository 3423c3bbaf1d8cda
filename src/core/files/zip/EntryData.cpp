/*
 * Streams one archive entry's data to a writer, either copied as stored or inflated from raw
 * deflate, in 256 KiB chunks. CopyEntryData builds a CheckedOutput that counts the bytes and sums
 * their CRC-32, then picks the copier by the entry's method. Each copier stops at the first failed
 * read, the first chunk the checker refuses, or the data's end, where Final gives the verdict. The
 * caller's error_code is cleared first and holds the reason of the failed read or write.
 */
#include "files/zip/EntryData.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "files/zip/Format.h"

namespace files::zip {
namespace {

// Bounds every buffer; an entry smaller than this gets a buffer of its own size.
constexpr std::size_t kChunk = 256 * 1024;

// One owner of a raw-deflate inflater (no zlib or gzip header, 32 KiB window).
class RawInflater {
 public:
  RawInflater() {
    // Negative window bits select raw deflate, as ZIP stores it.
    const int rc = inflateInit2(&stream_, -MAX_WBITS);
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    if (rc != Z_OK) throw std::runtime_error("zlib: inflateInit2 failed");
  }
  ~RawInflater() { inflateEnd(&stream_); }
  RawInflater(const RawInflater&) = delete;
  RawInflater& operator=(const RawInflater&) = delete;

  z_stream& Stream() { return stream_; }

 private:
  z_stream stream_{};
};

// Sums what passes through into the entry's size and CRC-32.
class CheckedOutput {
 public:
  CheckedOutput(const Entry& entry, const ChunkWriter& write, std::error_code& error)
      : entry_(entry), write_(write), error_(error) {}

  // False when the data would pass the entry's size (result Bad) or writing failed.
  bool Put(const unsigned char* data, std::size_t size) {
    // total_ never passes entry_.size, so this cannot underflow. With a size of 10, 8 already out
    // and a chunk of 4, 4 > 2 gives Bad and nothing of the chunk is written.
    if (size > entry_.size - total_) {
      result_ = DataResult::Bad;
      return false;
    }
    // inflate may consume input without producing output; such an empty step writes nothing.
    if (size == 0) return true;
    crc_ = crc32(crc_, data, static_cast<uInt>(size));
    total_ += size;
    error_ = write_(std::string_view(reinterpret_cast<const char*>(data), size));
    if (error_) {
      result_ = DataResult::WriteFailed;
      return false;
    }
    return true;
  }

  DataResult Result() const { return result_; }
  DataResult Final() const {
    return total_ == entry_.size && crc_ == entry_.crc ? DataResult::Ok : DataResult::Bad;
  }

 private:
  const Entry& entry_;
  const ChunkWriter& write_;
  std::error_code& error_;
  std::uint64_t total_ = 0;
  // zlib's starting value for a running CRC-32.
  uLong crc_ = crc32(0L, Z_NULL, 0);
  DataResult result_ = DataResult::Ok;
};

DataResult CopyStored(platform::ReadableFile& archive, const Entry& entry, CheckedOutput& out,
                      std::error_code& error) {
  // An empty stored entry gets an empty buffer, skips the loop and goes straight to Final.
  std::vector<unsigned char> buffer(
      static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, entry.size)));
  std::uint64_t offset = entry.dataOffset;
  std::uint64_t remaining = entry.size;
  while (remaining > 0) {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kChunk));
    error = archive.ReadAt(offset, buffer.data(), size);
    if (error) return DataResult::ReadFailed;
    if (!out.Put(buffer.data(), size)) return out.Result();
    offset += size;
    remaining -= size;
  }
  return out.Final();
}

DataResult CopyDeflated(platform::ReadableFile& archive, const Entry& entry, CheckedOutput& out,
                        std::error_code& error) {
  std::vector<unsigned char> input(
      static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, entry.compressedSize)));
  std::vector<unsigned char> output(kChunk);
  RawInflater inflater;
  z_stream& z = inflater.Stream();
  std::uint64_t offset = entry.dataOffset;
  std::uint64_t remaining = entry.compressedSize;
  for (;;) {
    // New input is read only once zlib has used all of the last. With none left and no end marker
    // yet, inflate returns Z_BUF_ERROR, so truncated data end as Bad.
    if (z.avail_in == 0 && remaining > 0) {
      const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kChunk));
      error = archive.ReadAt(offset, input.data(), size);
      if (error) return DataResult::ReadFailed;
      z.next_in = input.data();
      z.avail_in = static_cast<uInt>(size);
      offset += size;
      remaining -= size;
    }
    z.next_out = output.data();
    z.avail_out = static_cast<uInt>(output.size());
    const int rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    if (rc != Z_OK && rc != Z_STREAM_END) {
      // Z_BUF_ERROR: the stream ends before its end marker; Z_DATA_ERROR: damaged.
      return DataResult::Bad;
    }
    // Only what this call produced, output.size() minus the space still free, is passed on.
    if (!out.Put(output.data(), output.size() - z.avail_out)) return out.Result();
    if (rc == Z_STREAM_END) return out.Final();
  }
}

}  // namespace

DataResult CopyEntryData(platform::ReadableFile& archive, const Entry& entry,
                         const ChunkWriter& write, std::error_code& error) {
  error.clear();
  CheckedOutput out(entry, write, error);
  if (entry.method == kStored) return CopyStored(archive, entry, out, error);
  if (entry.method == kDeflated) return CopyDeflated(archive, entry, out, error);
  // Methods other than stored and deflated give Bad.
  return DataResult::Bad;
}

}  // namespace files::zip
