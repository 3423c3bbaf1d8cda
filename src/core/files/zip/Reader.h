#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "files/zip/Entry.h"
#include "files/zip/Failure.h"
#include "platform/FileSystem.h"

namespace files::zip {

// Reads a package: indexes the stored and deflated file entries of a ZIP archive, ZIP64
// included. Only the entry table is kept in memory; data are read from the open file when an
// entry is extracted, so archives of any size are read in bounded memory.
class Reader {
 public:
  // Opens and indexes the archive at path, or says why it cannot be installed: a bad archive,
  // or an entry that cannot be written as the archive holds it. The search for the first
  // local header starts at startOffset; size is how much of the file to consider (0: all of
  // it).
  [[nodiscard]] static std::variant<Reader, Failure> Open(platform::FileSystem& files,
                                                          const std::string& path,
                                                          std::uint64_t startOffset = 0,
                                                          std::uint64_t size = 0);
  Reader(Reader&&) = default;
  Reader& operator=(Reader&&) = default;

  std::size_t Count() const { return entries_.size(); }
  // i < Count().
  const Entry& At(std::size_t i) const { return entries_.at(i); }

  // The archive's file name without its folder, as failures name it.
  const std::string& FileName() const { return fileName_; }
  // The open archive, for reading entry data.
  platform::ReadableFile& File() { return *file_; }

 private:
  Reader(std::string fileName, std::unique_ptr<platform::ReadableFile> file,
         std::vector<Entry> entries);

  std::string fileName_;
  std::unique_ptr<platform::ReadableFile> file_;
  std::vector<Entry> entries_;
};

}  // namespace files::zip
