#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "ZipBuilder.h"
#include "files/zip/Reader.h"
#include "platform/FileSystem.h"

namespace {

using Strings = std::vector<std::string>;
using testsupport::PutLe16;
using testsupport::PutLe32;
using testsupport::ZipBuilder;
using testsupport::ZipEntryFields;

class ZipReadTest : public ::testing::Test {
 protected:
  std::string Save(const std::string& bytes) {
    const std::string path = dir.Path() + "pacote.zip";
    testsupport::WriteFile(path, bytes);
    return path;
  }

  static std::string Refused(const files::zip::Reader& reader) {
    return reader.Refused() ? reader.Refused()->text : "";
  }

  static Strings Names(const files::zip::Reader& zip) {
    Strings names;
    for (std::size_t i = 0; i < zip.Count(); ++i)
      names.push_back(zip.At(i).name);
    return names;
  }

  files::zip::Reader Open(const std::string& bytes, std::uint64_t start = 0,
                          std::uint64_t size = 0) {
    return files::zip::Reader(files, Save(bytes), start, size);
  }

  testsupport::TempDir dir;
  platform::FileSystem& files = platform::FileSystem::Default();
};

TEST_F(ZipReadTest, EndRecordIsSoughtBehindCommentsOfUpTo31Bytes) {
  const struct {
    std::size_t commentSize;
    std::size_t count;
    std::string refused;
  } cases[] = {
      {0, 1, ""}, {1, 1, ""}, {31, 1, ""}, {32, 0, "ZIP format"}, {200, 0, "ZIP format"},
  };
  for (const auto& c : cases) {
    ZipBuilder zip;
    zip.Add({.name = "a.txt", .data = "conteúdo"}).Comment(std::string(c.commentSize, 'c'));
    const files::zip::Reader reader = Open(zip.Build());
    EXPECT_EQ(reader.Count(), c.count) << c.commentSize;
    EXPECT_EQ(Refused(reader), c.refused) << c.commentSize;
  }
}

TEST_F(ZipReadTest, KeepsStoredAndDeflatedFilesInDirectoryOrder) {
  const std::string longName = std::string(100, 'n') + "/" + std::string(29, 'x');
  const struct {
    const char* what;
    std::vector<ZipEntryFields> entries;
    Strings names;
  } cases[] = {
      {"order",
       {{.name = "c.txt", .data = "3"},
        {.name = "a.txt", .data = "1", .method = 0},
        {.name = "b.txt", .data = "2"}},
       {"c.txt", "a.txt", "b.txt"}},
      {"folder entries",
       {{.name = "pasta/", .method = 0}, {.name = "pasta/a.txt", .data = "1"}},
       {"pasta/a.txt"}},
      {"Windows separators",
       {{.name = "win\\", .method = 0}, {.name = "win\\sub\\b.txt", .data = "2"}},
       {"win/sub/b.txt"}},
      {"other methods",
       {{.name = "x.bz2", .data = "x", .method = 12},
        {.name = "y.txt", .data = "y"},
        {.name = "z.lzma", .data = "z", .method = 14}},
       {"y.txt"}},
      {"long name, read whole", {{.name = longName, .data = "l"}}, {longName}},
      {"name of 65535 bytes",
       {{.name = std::string(65535, 'n'), .data = "l"}},
       {std::string(65535, 'n')}},
  };
  for (const auto& c : cases) {
    ZipBuilder zip;
    for (const auto& e : c.entries)
      zip.Add(e);
    const files::zip::Reader reader = Open(zip.Build());
    EXPECT_EQ(Names(reader), c.names) << c.what;
    EXPECT_EQ(Refused(reader), "") << c.what;
  }
}

TEST_F(ZipReadTest, NamesSizesCrcAndTimeComeFromTheLocalHeader) {
  ZipBuilder zip;
  zip.Add({.name = "local.txt", .data = "dados", .centralName = "other.txt"});
  std::string bytes = zip.Build();
  const std::size_t central = zip.Layout().central[0];
  PutLe16(bytes, central + 10, 0);           // method
  PutLe16(bytes, central + 12, 0);           // time
  PutLe16(bytes, central + 14, 0);           // date
  PutLe32(bytes, central + 16, 0xdeadbeef);  // CRC
  PutLe32(bytes, central + 20, 1);           // compressed size
  PutLe32(bytes, central + 24, 2);           // size
  const files::zip::Reader reader = Open(bytes);
  ASSERT_EQ(reader.Count(), 1u);
  const files::zip::Entry& e = reader.At(0);
  EXPECT_EQ(e.name, "local.txt");
  EXPECT_EQ(e.method, 8);
  EXPECT_EQ(e.dosDate, testsupport::DosDate(2024, 5, 17));
  EXPECT_EQ(e.dosTime, testsupport::DosTime(14, 30, 8));
  EXPECT_EQ(e.crc, testsupport::Crc32("dados"));
  EXPECT_EQ(e.size, 5u);
  EXPECT_EQ(e.compressedSize, testsupport::Deflate("dados").size());
  EXPECT_EQ(e.dataOffset, zip.Layout().local[0] + 30 + 9);
}

TEST_F(ZipReadTest, SizesDeferredByTheLocalHeaderComeFromTheDirectory) {
  // Streaming writers set flag 3 and leave zeros in the local header; ZIP64 entries mark the
  // local sizes 0xffffffff.
  const std::string data = "dados de um escritor que grava em fluxo";
  const struct {
    const char* what;
    std::uint16_t flags;
    std::uint32_t localCrc;
    std::uint32_t localSize;
  } cases[] = {
      {"data descriptor", 0x0008, 0, 0},
      {"ZIP64 marker", 0, testsupport::Crc32(data), 0xffffffff},
  };
  for (const auto& c : cases) {
    ZipBuilder zip;
    zip.Add({.name = "fluxo.txt", .data = data});
    std::string bytes = zip.Build();
    const std::size_t local = zip.Layout().local[0];
    PutLe16(bytes, local + 6, c.flags);
    PutLe32(bytes, local + 14, c.localCrc);
    PutLe32(bytes, local + 18, c.localSize);
    PutLe32(bytes, local + 22, c.localSize);
    const files::zip::Reader reader = Open(bytes);
    ASSERT_EQ(reader.Count(), 1u) << c.what;
    EXPECT_EQ(reader.At(0).crc, testsupport::Crc32(data)) << c.what;
    EXPECT_EQ(reader.At(0).size, data.size()) << c.what;
    EXPECT_EQ(reader.At(0).compressedSize, testsupport::Deflate(data).size()) << c.what;
  }
}

TEST_F(ZipReadTest, DirectoryRecordsAreSteppedByTheLocalNameLength) {
  // The second record is only found when the first one's length counts the local name.
  ZipBuilder same;
  same.Add({.name = "a.txt", .data = "1", .centralName = "A.TXT"}).Add({.name = "b.txt"});
  const files::zip::Reader sameLength = Open(same.Build());
  EXPECT_EQ(Names(sameLength), (Strings{"a.txt", "b.txt"}));
  EXPECT_EQ(Refused(sameLength), "");

  ZipBuilder longer;
  longer.Add({.name = "a.txt", .data = "1", .centralName = "a-longer.txt"}).Add({.name = "b.txt"});
  const files::zip::Reader otherLength = Open(longer.Build());
  EXPECT_EQ(otherLength.Count(), 0u);
  EXPECT_EQ(Refused(otherLength), "ZIP format");
}

TEST_F(ZipReadTest, OffsetsCountFromTheFirstLocalHeader) {
  // Bytes before the archive, as in a self-extracting program.
  ZipBuilder zip;
  zip.Prefix(std::string(1000, '\x90') + "PK\x05\x06").Add({.name = "a.txt", .data = "abc"});
  const files::zip::Reader reader = Open(zip.Build());
  EXPECT_EQ(reader.StartOffset(), 1004u);
  EXPECT_EQ(Names(reader), (Strings{"a.txt"}));
  EXPECT_EQ(reader.At(0).dataOffset, 1004u + 30 + 5);
  EXPECT_EQ(Refused(reader), "");
}

TEST_F(ZipReadTest, NoArchiveFoundIsReported) {
  const std::string good = ZipBuilder().Add({.name = "a.txt", .data = "a"}).Build();
  const struct {
    const char* what;
    std::string content;
    std::uint64_t start;
    std::uint64_t size;
    std::size_t count;
    std::string refused;
  } cases[] = {
      {"text file", "isto não é um zip", 0, 0, 0, "No ZIP found"},
      {"empty file", "", 0, 0, 0, "No ZIP found"},
      {"search starts past the archive", good, 1, 0, 0, "No ZIP found"},
      {"size cuts the end record off", good, 0, good.size() - 1, 0, "ZIP format"},
      {"size past the file's end", good, 0, good.size() + 100, 1, ""},
  };
  for (const auto& c : cases) {
    const files::zip::Reader reader = Open(c.content, c.start, c.size);
    EXPECT_EQ(reader.Count(), c.count) << c.what;
    EXPECT_EQ(Refused(reader), c.refused) << c.what;
  }
}

TEST_F(ZipReadTest, FileThatCannotBeOpenedIsReportedWithItsReason) {
  const struct {
    std::string path;
    std::string refused;
  } cases[] = {
      {dir.Path() + "nada.zip", "Cannot read nada.zip: No such file or directory"},
      {dir.Path() + "pasta.zip", "Cannot read pasta.zip: Is a directory"},
  };
  std::filesystem::create_directory(dir.Path() + "pasta.zip");
  for (const auto& c : cases) {
    const files::zip::Reader reader(files, c.path);
    EXPECT_EQ(reader.Count(), 0u) << c.path;
    EXPECT_EQ(Refused(reader), c.refused) << c.path;
  }
}

TEST_F(ZipReadTest, Zip64RecordsGiveCountSizesAndOffsets) {
  ZipBuilder many;
  many.Zip64();
  for (int i = 0; i < 70000; ++i)
    many.Add({.name = "f" + std::to_string(i), .data = "", .method = 0});
  const files::zip::Reader manyEntries = Open(many.Build());
  EXPECT_EQ(Refused(manyEntries), "");
  ASSERT_EQ(manyEntries.Count(), 70000u);
  EXPECT_EQ(manyEntries.At(69999).name, "f69999");

  ZipBuilder one;
  one.Zip64().Add({.name = "a.txt", .data = "dados"}).Add({.name = "b.txt", .data = "b"});
  const files::zip::Reader zip64 = Open(one.Build());
  ASSERT_EQ(zip64.Count(), 2u);
  EXPECT_EQ(zip64.At(0).size, 5u);
  EXPECT_EQ(zip64.At(0).compressedSize, testsupport::Deflate("dados").size());
  // Past the name and the local ZIP64 extra field.
  EXPECT_EQ(zip64.At(1).dataOffset, one.Layout().local[1] + 30 + 5 + 20);
}

}  // namespace
