#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

// DOS date and time fields as the ZIP format stores them.
std::uint16_t DosDate(int year, int month, int day);
std::uint16_t DosTime(int hour, int minute, int second);

// One entry of a hand-made archive. Every header field can be set, so a test can describe a
// damaged or hostile archive as easily as a good one.
struct ZipEntryFields {
  std::string name{};
  std::string data{};
  // 8 deflates data here; any other method stores data as they are.
  std::uint16_t method = 8;
  std::uint16_t dosDate = DosDate(2024, 5, 17);
  std::uint16_t dosTime = DosTime(14, 30, 8);
  // Fields that default to what data give.
  std::optional<std::uint32_t> crc{};
  std::optional<std::uint32_t> fullSize{};
  std::optional<std::uint32_t> zipSize{};
  // Bytes written as the entry's data instead of data, stored or deflated.
  std::optional<std::string> payload{};
  // The central directory's copy of the name; the local header's by default.
  std::optional<std::string> centralName{};
  std::string localExtra{};
  std::string centralExtra{};
  std::string centralComment{};
  // Zero bytes after the stored data, counted in the compressed size; WriteSparse leaves them
  // as a hole in the file, so an archive of many GiB costs no disk.
  std::uint64_t hole = 0;
};

// Where the parts of the last built archive lie, for tests that patch fields.
struct ZipLayout {
  std::vector<std::size_t> local;
  std::vector<std::size_t> central;
  std::size_t end = 0;
};

// Writes ZIP archives byte by byte: local headers and data, central directory, end record.
// Directory offsets count from the first local header, after any prefix.
class ZipBuilder {
 public:
  ZipBuilder& Add(ZipEntryFields entry);
  // Bytes before the archive, as in a self-extracting program.
  ZipBuilder& Prefix(std::string bytes);
  ZipBuilder& Comment(std::string comment);
  // ZIP64 records: every size and offset marked in the headers and given in the extra
  // fields, the entry count and directory offset in the ZIP64 end record.
  ZipBuilder& Zip64();

  std::string Build();
  // Writes the archive to path, holes left unwritten.
  void WriteSparse(const std::string& path);
  const ZipLayout& Layout() const { return layout_; }

 private:
  // The archive without its holes; holes_ says where they go.
  std::string Assemble();

  std::vector<ZipEntryFields> entries_;
  std::string prefix_;
  std::string comment_;
  bool zip64_ = false;
  ZipLayout layout_;
  // Where the holes of the last built archive begin, and how long they are.
  std::vector<std::pair<std::size_t, std::uint64_t>> holes_;
};

// Raw deflate (no zlib header), as ZIP method 8 stores it.
std::string Deflate(std::string_view data);
std::uint32_t Crc32(std::string_view data);

void PutLe16(std::string& bytes, std::size_t offset, std::uint16_t value);
void PutLe32(std::string& bytes, std::size_t offset, std::uint32_t value);

}  // namespace testsupport
