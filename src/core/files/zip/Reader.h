#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/zip/Entry.h"
#include "files/zip/Failure.h"
#include "platform/FileSystem.h"

namespace files::zip {

// Reads a package: indexes the stored and deflated file entries of a ZIP archive, ZIP64
// included. Only the entry table is kept in memory; data are read from the open file when an
// entry is extracted, so archives of any size are read in bounded memory. A bad archive never
// raises: the reader is left empty and says why.
class Reader {
 public:
  // Opens and indexes the archive at path. The search for the first local header starts at
  // startOffset; size is how much of the file to consider (0: all of it).
  Reader(platform::FileSystem& files, const std::string& path, std::uint64_t startOffset = 0,
         std::uint64_t size = 0);
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Why the archive could not be read; nothing when it was indexed.
  const std::optional<Failure>& Refused() const { return refused_; }

  std::size_t Count() const { return entries_.size(); }
  // i < Count().
  const Entry& At(std::size_t i) const { return entries_.at(i); }
  // Position in the file of the first local header; directory offsets count from it.
  std::uint64_t StartOffset() const { return startOffset_; }

  // The archive's file name without its folder, as failures name it.
  const std::string& FileName() const { return fileName_; }
  // The open archive, for reading entry data; only while the archive is not refused.
  platform::ReadableFile& File() { return *file_; }

 private:
  void Refuse(Failure failure);
  bool ReadDirectory(std::uint64_t blockSize);

  std::string fileName_;
  std::unique_ptr<platform::ReadableFile> file_;
  std::uint64_t startOffset_ = 0;
  std::vector<Entry> entries_;
  std::optional<Failure> refused_;
};

}  // namespace files::zip
