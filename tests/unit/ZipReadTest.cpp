/*
 * Tests files::zip::Reader::Open on archives that ZipBuilder builds in memory, often with single
 * header fields patched afterwards at their ZIP format offsets. Each archive is saved to a
 * temporary file and opened through the default file system. Open returns either an indexed Reader
 * or a Failure whose text the tests compare, and the fixture helpers flatten that variant so each
 * case can check names, count and refusal text in one line. Most tests loop over a table of cases,
 * build a fresh archive for each, and stream the case tag into the failure message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "TempDir.h"
#include "ZipBuilder.h"
#include "files/zip/Reader.h"
#include "platform/FileSystem.h"

namespace {

using Strings = std::vector<std::string>;
using Opened = std::variant<files::zip::Reader, files::zip::Failure>;
using testsupport::PutLe16;
using testsupport::PutLe32;
using testsupport::ZipBuilder;
using testsupport::ZipEntryFields;

class ZipReadTest : public ::testing::Test {
 protected:
  // Every call writes the same file name, so each case overwrites the archive of the case before.
  std::string Save(const std::string& bytes) {
    const std::string path = dir.Path() + "pacote.zip";
    testsupport::WriteFile(path, bytes);
    return path;
  }

  // Empty text means the archive was indexed, so a case that expects success compares against the
  // empty string.
  static std::string Refused(const Opened& opened) {
    const auto* failure = std::get_if<files::zip::Failure>(&opened);
    return failure != nullptr ? failure->text : "";
  }

  // A refused archive counts as zero entries, which is why tests that expect zero also check
  // Refused.
  static std::size_t Count(const Opened& opened) {
    const auto* reader = std::get_if<files::zip::Reader>(&opened);
    return reader != nullptr ? reader->Count() : 0;
  }

  // Names in the reader's index order, or an empty list on refusal.
  static Strings Names(const Opened& opened) {
    Strings names;
    if (const auto* reader = std::get_if<files::zip::Reader>(&opened)) {
      for (std::size_t i = 0; i < reader->Count(); ++i)
        names.push_back(reader->At(i).name);
    }
    return names;
  }

  // The reader of an archive the test has found indexed.
  static const files::zip::Reader& ReaderOf(const Opened& opened) {
    // std::get throws std::bad_variant_access when the variant holds a Failure, so callers assert
    // the count before using this.
    return std::get<files::zip::Reader>(opened);
  }

  // A size of zero opens the whole file, as every default-argument call here shows; otherwise
  // start and size bound where the reader looks, as NoArchiveFoundIsReported exercises.
  Opened Open(const std::string& bytes, std::uint64_t start = 0, std::uint64_t size = 0) {
    return files::zip::Reader::Open(files, Save(bytes), start, size);
  }

  testsupport::TempDir dir;
  // The default file system, passed to every Open.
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
  // A comment of up to 31 bytes still lets the end record be found. From 32 bytes the file is
  // refused with the format error, not reported as holding no ZIP.
  for (const auto& c : cases) {
    ZipBuilder zip;
    zip.Add({.name = "a.txt", .data = "conteúdo"}).Comment(std::string(c.commentSize, 'c'));
    const Opened reader = Open(zip.Build());
    EXPECT_EQ(Count(reader), c.count) << c.commentSize;
    EXPECT_EQ(Refused(reader), c.refused) << c.commentSize;
  }
}

TEST_F(ZipReadTest, KeepsStoredAndDeflatedFilesInDirectoryOrder) {
  // One hundred bytes, a slash and 29 more make 130 bytes, checked to come back whole rather than
  // cut short.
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
      {"long name, read whole", {{.name = longName, .data = "l"}}, {longName}},
      {"name of 65535 bytes",
       {{.name = std::string(65535, 'n'), .data = "l"}},
       {std::string(65535, 'n')}},
  };
  // Directory-only entries, whose names end in a slash or backslash, are left out of the index,
  // and backslashes become slashes. A name of 65535 bytes, the most a 16-bit length field holds,
  // is read in full.
  for (const auto& c : cases) {
    ZipBuilder zip;
    for (const auto& e : c.entries)
      zip.Add(e);
    const Opened reader = Open(zip.Build());
    EXPECT_EQ(Names(reader), c.names) << c.what;
    EXPECT_EQ(Refused(reader), "") << c.what;
  }
}

// Other readers install a bzip2 or LZMA entry, or skip one of a method they lack: a package
// without that file is no installation.
TEST_F(ZipReadTest, EntriesOfOtherMethodsAreRefusedNamingTheEntry) {
  const struct {
    std::uint16_t method;
    const char* name;
  } cases[] = {{1, "shrunk.bin"}, {12, "x.bz2"}, {14, "z.lzma"}, {99, "aes.bin"}, {0xffff, "f"}};
  // The unreadable entry sits between readable ones, yet the whole archive is refused with a count
  // of zero. The message carries the full stored path and the method number in decimal, so 0xffff
  // shows as 65535.
  for (const auto& c : cases) {
    ZipBuilder zip;
    zip.Add({.name = "pasta/", .method = 0})
        .Add({.name = "a.txt", .data = "a"})
        .Add({.name = std::string("pasta/") + c.name, .data = "x", .method = c.method})
        .Add({.name = "y.txt", .data = "y"});
    const Opened opened = Open(zip.Build());
    EXPECT_EQ(Count(opened), 0u) << c.method;
    EXPECT_EQ(Refused(opened), std::string("File pasta/") + c.name + " is compressed with method " +
                                   std::to_string(c.method) + ", which cannot be read.")
        << c.method;
  }
}

// Writers that count less in the end record than they write: other readers take every record
// of the directory.
TEST_F(ZipReadTest, EveryRecordOfTheDirectoryCountsWhateverTheEndRecordSays) {
  const struct {
    bool zip64;
    std::uint64_t count;
    std::string refused;
  } cases[] = {
      {false, 0, ""}, {false, 2, ""}, {false, 3, ""},          {false, 4, "ZIP format"},
      {true, 1, ""},  {true, 3, ""},  {true, 4, "ZIP format"},
  };
  // The builder writes three entries, and the end record counts are then overwritten. A count of
  // 0, 2 or 3 (1 or 3 for ZIP64) still yields all three names, while 4, more records than exist,
  // is refused.
  for (const auto& c : cases) {
    ZipBuilder zip;
    if (c.zip64) zip.Zip64();
    zip.Add({.name = "a.txt", .data = "1"})
        .Add({.name = "b.txt", .data = "2", .method = 0})
        .Add({.name = std::string(40, 'c'), .data = "3"});
    std::string bytes = zip.Build();
    const std::size_t end = zip.Layout().end;
    if (c.zip64) {
      // The ZIP64 end record lies before its locator, just before the end record.
      const std::size_t record = end - 20 - 56;
      // Offsets 24 and 32 hold the eight-byte entry counts for this disk and in total; only their
      // low four bytes are written.
      PutLe32(bytes, record + 24, static_cast<std::uint32_t>(c.count));
      PutLe32(bytes, record + 32, static_cast<std::uint32_t>(c.count));
    } else {
      // Offsets 8 and 10 of the classic end record hold the 16-bit entry counts for this disk and
      // in total.
      PutLe16(bytes, end + 8, static_cast<std::uint16_t>(c.count));
      PutLe16(bytes, end + 10, static_cast<std::uint16_t>(c.count));
    }
    const Opened opened = Open(bytes);
    EXPECT_EQ(Names(opened),
              c.refused.empty() ? (Strings{"a.txt", "b.txt", std::string(40, 'c')}) : Strings{})
        << c.count;
    EXPECT_EQ(Refused(opened), c.refused) << c.count;
  }
}

// Names flagged as UTF-8 are read so on every system; others too when they are valid UTF-8,
// and in code page 1252 when they are not, as a Brazilian Windows wrote them.
TEST_F(ZipReadTest, NamesAreReadAsUtf8OrInCodePage1252) {
  const struct {
    const char* what;
    std::string stored;
    std::uint16_t flags;
    std::string name;
  } cases[] = {
      {"flagged UTF-8", "Relat\xc3\xb3rio/a\xc3\xa7\xc3\xa3o.txt", 0x0800, "Relatório/ação.txt"},
      {"UTF-8 without the flag", "Relat\xc3\xb3rio.txt", 0, "Relatório.txt"},
      {"code page 1252", "Relat\xf3rio\\op\xe7\xe3o.txt", 0, "Relatório/opção.txt"},
      {"1252 beyond Latin-1", "\x80 \x8a \x9c \x9f", 0, "€ Š œ Ÿ"},
      {"bytes 1252 leaves undefined", "\x81\x8d\x8f\x90\x9d", 0,
       "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"},
      {"ASCII, flagged", "a.txt", 0x0800, "a.txt"},
  };
  // Valid UTF-8 is read as UTF-8 with or without the flag, and anything else as code page 1252
  // with backslashes turned into slashes. Bytes that code page 1252 leaves undefined are still
  // converted rather than replaced or refused.
  for (const auto& c : cases) {
    ZipBuilder zip;
    zip.Add({.name = c.stored, .data = "x"});
    std::string bytes = zip.Build();
    // 0x0800 is general-purpose bit 11, the UTF-8 flag; it is written at offset 6 of the local
    // header and at offset 8 of the directory record so the two agree.
    PutLe16(bytes, zip.Layout().local[0] + 6, c.flags);
    PutLe16(bytes, zip.Layout().central[0] + 8, c.flags);
    const Opened opened = Open(bytes);
    EXPECT_EQ(Names(opened), Strings{c.name}) << c.what;
    EXPECT_EQ(Refused(opened), "") << c.what;
  }

  // Once read as "?" each, the two names became one and the package was refused.
  ZipBuilder zip;
  // The first and third names hold the same two non-ASCII bytes in swapped order, and they must
  // come back distinct and in directory order.
  zip.Add({.name = "a\xe7\xe3o.txt", .data = "1"})
      .Add({.name = "op\xe7\xf5"
                    "es.txt",
            .data = "2"})
      .Add({.name = "a\xe3\xe7o.txt", .data = "3"});
  EXPECT_EQ(Names(Open(zip.Build())), (Strings{"ação.txt", "opções.txt", "aãço.txt"}));

  // Flagged as UTF-8 but written in another character set: no reading of it is sure.
  ZipBuilder flagged;
  flagged.Add({.name = "a.txt", .data = "1"}).Add({.name = "Relat\xf3rio.txt", .data = "2"});
  std::string bytes = flagged.Build();
  // Only the second entry's local header gets the flag while its directory record keeps zero, so
  // the local flag alone makes the name be rejected. The message shows the bad byte as a question
  // mark, and the valid first entry is dropped with the archive.
  PutLe16(bytes, flagged.Layout().local[1] + 6, 0x0800);
  const Opened opened = Open(bytes);
  EXPECT_EQ(Count(opened), 0u);
  EXPECT_EQ(Refused(opened), "File Relat?rio.txt has a name marked as UTF-8 that is not UTF-8.");
}

TEST_F(ZipReadTest, NameMethodAndTimeComeFromTheLocalHeader) {
  ZipBuilder zip;
  // The directory name has the same 9 bytes of length, and its method, time and date are zeroed
  // below, so name, method, date and time can only come from the local header.
  zip.Add({.name = "local.txt", .data = "dados", .centralName = "other.txt"});
  std::string bytes = zip.Build();
  const std::size_t central = zip.Layout().central[0];
  PutLe16(bytes, central + 10, 0);  // method
  PutLe16(bytes, central + 12, 0);  // time
  PutLe16(bytes, central + 14, 0);  // date
  const Opened opened = Open(bytes);
  ASSERT_EQ(Count(opened), 1u);
  const files::zip::Entry& e = ReaderOf(opened).At(0);
  EXPECT_EQ(e.name, "local.txt");
  EXPECT_EQ(e.method, 8);
  EXPECT_EQ(e.dosDate, testsupport::DosDate(2024, 5, 17));
  EXPECT_EQ(e.dosTime, testsupport::DosTime(14, 30, 8));
  EXPECT_EQ(e.crc, testsupport::Crc32("dados"));
  EXPECT_EQ(e.size, 5u);
  EXPECT_EQ(e.compressedSize, testsupport::Deflate("dados").size());
  // 30 bytes of fixed local header plus the 9 bytes of local.txt, with no extra field.
  EXPECT_EQ(e.dataOffset, zip.Layout().local[0] + 30 + 9);
}

// Python's zipfile installs what the directory says, bsdtar refuses, unzip installs what the
// local header says: with a local header left with the zeros of a streamed entry (its flag
// byte damaged) that was an empty file.
TEST_F(ZipReadTest, LocalHeaderThatContradictsTheDirectoryIsRefusedNamingTheEntry) {
  const std::string refused =
      "File b.txt has another size or CRC in its local header than in the directory.";
  const struct {
    const char* what;
    std::uint16_t method;
    std::size_t field;
    std::uint32_t value;
    bool inDirectory;
  } cases[] = {
      {"CRC of the directory", 8, 16, 0xdeadbeef, true},
      {"compressed size of the directory", 8, 20, 1, true},
      {"size of the directory", 8, 24, 2, true},
      {"CRC of the local header", 0, 14, 0, false},
      {"stored size of the local header", 0, 22, 0, false},
      {"deflated size of the local header", 8, 18, 0, false},
  };
  // Each case changes one field of entry b: offset 16, 20 or 24 of its directory record (CRC,
  // compressed size, size), or offset 14, 18 or 22 of its local header. Any disagreement refuses
  // the whole archive and names b, even though a is sound.
  for (const auto& c : cases) {
    ZipBuilder zip;
    zip.Add({.name = "a.txt", .data = "a"})
        .Add({.name = "b.txt", .data = "conteúdo de b", .method = c.method});
    std::string bytes = zip.Build();
    PutLe32(bytes, (c.inDirectory ? zip.Layout().central[1] : zip.Layout().local[1]) + c.field,
            c.value);
    const Opened opened = Open(bytes);
    EXPECT_EQ(Count(opened), 0u) << c.what;
    EXPECT_EQ(Refused(opened), refused) << c.what;
  }

  // A streaming writer's entry whose flag byte lost the descriptor flag.
  ZipBuilder zip;
  zip.Add({.name = "a.txt", .data = "a"}).Add({.name = "b.txt", .data = "fluxo", .method = 0});
  std::string bytes = zip.Build();
  const std::size_t local = zip.Layout().local[1];
  // Zeroes the CRC and both sizes in b's local header as a streaming writer leaves them; without
  // flag bit 3 those zeros contradict the directory.
  for (const std::size_t field : {14, 18, 22})
    PutLe32(bytes, local + field, 0);
  EXPECT_EQ(Refused(Open(bytes)), refused);
  // Setting bit 3 (0x0008) defers those fields to the directory, and the same bytes now open with
  // both entries even though b is stored.
  PutLe16(bytes, local + 6, 0x0008);
  EXPECT_EQ(Names(Open(bytes)), (Strings{"a.txt", "b.txt"}));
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
    // Flags, CRC and both sizes are rewritten in the local header only, while the directory keeps
    // the true values the entry must report.
    PutLe16(bytes, local + 6, c.flags);
    PutLe32(bytes, local + 14, c.localCrc);
    PutLe32(bytes, local + 18, c.localSize);
    PutLe32(bytes, local + 22, c.localSize);
    const Opened opened = Open(bytes);
    ASSERT_EQ(Count(opened), 1u) << c.what;
    const files::zip::Entry& e = ReaderOf(opened).At(0);
    EXPECT_EQ(e.crc, testsupport::Crc32(data)) << c.what;
    EXPECT_EQ(e.size, data.size()) << c.what;
    EXPECT_EQ(e.compressedSize, testsupport::Deflate(data).size()) << c.what;
  }
}

TEST_F(ZipReadTest, DirectoryRecordsAreSteppedByTheLocalNameLength) {
  // The second record is only found when the first one's length counts the local name.
  ZipBuilder same;
  // Both names are five bytes, so stepping by either length lands on the next record, and the
  // index shows the local spellings.
  same.Add({.name = "a.txt", .data = "1", .centralName = "A.TXT"}).Add({.name = "b.txt"});
  const Opened sameLength = Open(same.Build());
  EXPECT_EQ(Names(sameLength), (Strings{"a.txt", "b.txt"}));
  EXPECT_EQ(Refused(sameLength), "");

  ZipBuilder longer;
  // The directory name is 12 bytes against 5 in the local header, so stepping by the local length
  // lands seven bytes short of the second record and the archive is refused as malformed.
  longer.Add({.name = "a.txt", .data = "1", .centralName = "a-longer.txt"}).Add({.name = "b.txt"});
  const Opened otherLength = Open(longer.Build());
  EXPECT_EQ(Count(otherLength), 0u);
  EXPECT_EQ(Refused(otherLength), "ZIP format");
}

TEST_F(ZipReadTest, OffsetsCountFromTheFirstLocalHeader) {
  // Bytes before the archive, as in a self-extracting program.
  ZipBuilder zip;
  // The 1004-byte prefix ends in the four signature bytes of an end record, which the search must
  // not take for the real one.
  zip.Prefix(std::string(1000, '\x90') + "PK\x05\x06").Add({.name = "a.txt", .data = "abc"});
  const Opened opened = Open(zip.Build());
  ASSERT_EQ(Names(opened), (Strings{"a.txt"}));
  // 1004 prefix bytes, then 30 of fixed local header and 5 of a.txt.
  EXPECT_EQ(ReaderOf(opened).At(0).dataOffset, 1004u + 30 + 5);
  EXPECT_EQ(Refused(opened), "");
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
  // Text and empty content give No ZIP found, and so does a search that starts one byte in. A size
  // one byte short cuts off the end record and gives the format error instead, while a size
  // reaching past the file's end still opens the archive.
  for (const auto& c : cases) {
    const Opened reader = Open(c.content, c.start, c.size);
    EXPECT_EQ(Count(reader), c.count) << c.what;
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
  // Created before the loop so that the second case fails for being a directory. Each message
  // holds only the file name followed by the system's reason.
  std::filesystem::create_directory(dir.Path() + "pasta.zip");
  for (const auto& c : cases) {
    // The two-argument Open, with no start or size.
    const Opened reader = files::zip::Reader::Open(files, c.path);
    EXPECT_EQ(Count(reader), 0u) << c.path;
    EXPECT_EQ(Refused(reader), c.refused) << c.path;
  }
}

TEST_F(ZipReadTest, Zip64RecordsGiveCountSizesAndOffsets) {
  ZipBuilder many;
  many.Zip64();
  // 70000 entries are more than 65535, the most the classic end record's 16-bit count can hold, so
  // the count must come from the ZIP64 end record.
  for (int i = 0; i < 70000; ++i)
    many.Add({.name = "f" + std::to_string(i), .data = "", .method = 0});
  const Opened manyEntries = Open(many.Build());
  EXPECT_EQ(Refused(manyEntries), "");
  ASSERT_EQ(Count(manyEntries), 70000u);
  EXPECT_EQ(Names(manyEntries).back(), "f69999");

  ZipBuilder one;
  one.Zip64().Add({.name = "a.txt", .data = "dados"}).Add({.name = "b.txt", .data = "b"});
  const Opened opened = Open(one.Build());
  ASSERT_EQ(Count(opened), 2u);
  const files::zip::Reader& zip64 = std::get<files::zip::Reader>(opened);
  EXPECT_EQ(zip64.At(0).size, 5u);
  EXPECT_EQ(zip64.At(0).compressedSize, testsupport::Deflate("dados").size());
  // Past the name and the local ZIP64 extra field.
  EXPECT_EQ(zip64.At(1).dataOffset, one.Layout().local[1] + 30 + 5 + 20);
}

}  // namespace
