#pragma once

#include <cstddef>
#include <cstdint>

// The parts of the ZIP format (PKWARE APPNOTE) that the package reader reads. Every field is
// little-endian; offsets count from the start of their structure.
namespace files::zip {

inline constexpr std::uint32_t kLocalSignature = 0x04034b50;
inline constexpr std::uint32_t kCentralSignature = 0x02014b50;
inline constexpr std::uint32_t kEndSignature = 0x06054b50;
inline constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;

inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kCentralHeaderSize = 46;
inline constexpr std::size_t kEndRecordSize = 22;
inline constexpr std::size_t kZip64EndSize = 56;
inline constexpr std::size_t kZip64LocatorSize = 20;

// The end record is sought at this many positions at most, so an archive comment of up to
// 31 bytes is accepted.
inline constexpr int kEndSearchPositions = 32;

inline constexpr std::uint16_t kStored = 0;
inline constexpr std::uint16_t kDeflated = 8;

// General purpose flag: CRC and sizes follow the data in a descriptor; the local header holds
// zeros (writers that stream their output).
inline constexpr std::uint16_t kSizesDeferred = 0x0008;
// General purpose flag: the entry's name is UTF-8.
inline constexpr std::uint16_t kUtf8Name = 0x0800;

// A 32-bit field holding this value is found in the ZIP64 extra field instead; likewise the
// 16-bit entry count in the ZIP64 end record.
inline constexpr std::uint32_t kZip64Marker32 = 0xffffffff;
inline constexpr std::uint16_t kZip64Marker16 = 0xffff;
inline constexpr std::uint16_t kZip64ExtraId = 0x0001;

inline std::uint16_t Le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t Le64(const unsigned char* p) {
  return static_cast<std::uint64_t>(Le32(p)) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32);
}

}  // namespace files::zip
