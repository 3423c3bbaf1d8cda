#pragma once

#include <cstddef>
#include <functional>

#include "files/ZipRead.h"

namespace files::zip {

enum class DataResult {
  Ok,
  // The data do not give exactly the entry's size and CRC-32 (damaged, truncated, a bomb).
  Bad,
  ReadFailed,
  WriteFailed,
};

// Hands the uncompressed data of an entry to write, a bounded chunk at a time, checking
// their CRC-32 and size on the way. Inflating stops as soon as the output passes the
// declared size, so a hostile entry costs neither memory nor disk beyond it. Raises
// std::bad_alloc when zlib has no memory.
using ChunkWriter = std::function<bool(const unsigned char* data, std::size_t size)>;
DataResult CopyEntryData(int archive, const TZipEntry& entry, const ChunkWriter& write);

}  // namespace files::zip
