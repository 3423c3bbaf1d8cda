#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>

// The parts of the ZIP format (PKWARE APPNOTE) that the package reader reads. Every field is
// little-endian; offsets count from the start of their structure.
namespace files::zip {

inline constexpr std::uint32_t kLocalSignature = 0x04034b50;
inline constexpr std::uint32_t kCentralSignature = 0x02014b50;
inline constexpr std::uint32_t kEndSignature = 0x06054b50;

inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kCentralHeaderSize = 46;
inline constexpr std::size_t kEndRecordSize = 22;

// The end record is sought at this many positions at most, so an archive comment of up to
// 31 bytes is accepted.
inline constexpr int kEndSearchPositions = 32;

// Entry names are known by their first bytes only.
inline constexpr std::size_t kMaxNameBytes = 118;

inline constexpr std::uint16_t kStored = 0;
inline constexpr std::uint16_t kDeflated = 8;

inline std::uint16_t Le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The calendar time of a DOS date and time read as local time; nothing when the fields hold
// no valid date or time (month 0, 25 o'clock, 31 February).
std::optional<std::time_t> DosToTime(std::uint16_t dosDate, std::uint16_t dosTime);

// DOS times step by 2 seconds: a file time anywhere in the slot that starts at the entry's
// time is that time.
inline bool SameDosSlot(std::time_t fileTime, std::time_t entryTime) {
  return fileTime >= entryTime && fileTime - entryTime < 2;
}

}  // namespace files::zip
