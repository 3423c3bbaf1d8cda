#pragma once

#include <cstdint>
#include <string>

namespace files::zip {

// One file entry of an archive. Name, method and time come from the entry's local header; CRC
// and sizes from its directory record, which the local header repeats.
struct Entry {
  // The whole stored name, "\" turned into "/", in UTF-8 like every text of the core: read
  // as UTF-8 when flagged so or valid so, else in code page 1252.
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
