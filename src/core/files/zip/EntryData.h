#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <system_error>

#include "files/zip/Entry.h"
#include "platform/FileSystem.h"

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
// declared size, so a hostile entry costs neither memory nor disk beyond it. error receives
// the reason of a failed read or write. Raises std::bad_alloc when zlib has no memory.
using ChunkWriter = std::function<std::error_code(std::string_view chunk)>;
[[nodiscard]] DataResult CopyEntryData(platform::ReadableFile& archive, const Entry& entry,
                                       const ChunkWriter& write, std::error_code& error);

}  // namespace files::zip
