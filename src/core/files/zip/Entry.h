#pragma once

#include <cstdint>
#include <string>

namespace files::zip {

// One file entry of an archive. Name, method, time and, unless the local header defers them
// to a data descriptor or to the ZIP64 extra field, CRC and sizes come from the entry's local
// header; the rest from its directory record.
struct Entry {
  // The whole stored name, "\" turned into "/", read in the locale's character set (UTF-8
  // here, like every text of the core).
  std::string name;
  std::uint16_t method = 0;
  std::uint16_t dosTime = 0;
  std::uint16_t dosDate = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  // Where the entry's data begin in the file.
  std::uint64_t dataOffset = 0;
};

}  // namespace files::zip
