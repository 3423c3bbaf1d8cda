/*
 * Checks that the ZIP reader refuses damaged or hostile archives with a `Failure` instead of
 * reading outside the file or trusting sizes it finds there. Each case builds the same two-entry
 * archive with `ZipBuilder` and patches bytes at offsets taken from its `ZipLayout`. The damaged
 * bytes are written to a file and opened with `Reader::Open`, and the test checks the failure
 * text. A second test checks that names which reduce to one target path refuse the whole archive,
 * while names that differ only in case are kept.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "TempDir.h"
#include "ZipBuilder.h"
#include "files/zip/Reader.h"
#include "platform/FileSystem.h"

namespace {

using testsupport::PutLe16;
using testsupport::PutLe32;
using testsupport::ZipLayout;

// Damaged and hostile archives: every offset and length the reader takes from the file is
// checked before use, so each of these ends in a refusal, never in a read outside the
// file or an allocation of what the archive claims.
TEST(ZipReadHostile, DamagedArchivesAreRefused) {
  using Damage = std::function<void(std::string&, const ZipLayout&)>;
  // Every offset is counted from a record start in the layout: `end` is the end record,
  // `central[i]` the directory records and `local[i]` the local headers.
  const struct {
    const char* what;
    Damage damage;
    std::string refused;
  } cases[] = {
      {"directory offset beyond the end record",
       [](std::string& b, const ZipLayout& l) { PutLe32(b, l.end + 16, l.end + 23); },
       "ZIP format"},
      {"directory offset at 2 GiB",
       [](std::string& b, const ZipLayout& l) { PutLe32(b, l.end + 16, 0x7fffffff); },
       "ZIP format"},
      {"directory offset inside the end record",
       [](std::string& b, const ZipLayout& l) { PutLe32(b, l.end + 16, l.end + 10); },
       "ZIP format"},
      {"more entries than the directory holds",
       [](std::string& b, const ZipLayout& l) { PutLe16(b, l.end + 10, 3); }, "ZIP format"},
      {"65535 entries", [](std::string& b, const ZipLayout& l) { PutLe16(b, l.end + 10, 0xffff); },
       "ZIP format"},
      {"second record's signature",
       [](std::string& b, const ZipLayout& l) { b[l.central[1]] = 'X'; }, "ZIP format"},
      {"local header offset past the file",
       [](std::string& b, const ZipLayout& l) { PutLe32(b, l.central[0] + 42, 0xfffffff0); },
       "ZIP format"},
      {"local header offset inside the directory",
       [](std::string& b, const ZipLayout& l) { PutLe32(b, l.central[1] + 42, l.central[0]); },
       "ZIP format"},
      {"local header offset off a local header",
       [](std::string& b, const ZipLayout& l) { PutLe32(b, l.central[1] + 42, 1); }, "ZIP format"},
      {"name length past the directory",
       [](std::string& b, const ZipLayout& l) { PutLe16(b, l.local[0] + 26, 0xffff); },
       "ZIP format"},
      {"extra length past the directory",
       [](std::string& b, const ZipLayout& l) { PutLe16(b, l.local[1] + 28, 0xffff); },
       "ZIP format"},
      {"compressed size past the directory",
       [](std::string& b, const ZipLayout& l) {
         // The local header and the directory record are patched to agree, so only the check
         // against the archive's bounds can refuse the size.
         PutLe32(b, l.local[0] + 18, 0xfffffff0);
         PutLe32(b, l.central[0] + 20, 0xfffffff0);
       },
       "ZIP format"},
      {"stored size past the directory",
       [](std::string& b, const ZipLayout& l) {
         // The second entry is stored uncompressed (`method = 0`), so its stored size is the one
         // stretched past the directory.
         PutLe32(b, l.local[1] + 22, 1000);
         PutLe32(b, l.central[1] + 24, 1000);
       },
       "ZIP format"},
      {"record runs into the end record",
       [](std::string& b, const ZipLayout& l) { PutLe16(b, l.central[1] + 32, 500); },
       "ZIP format"},
      {"two records for one entry",
       [](std::string& b, const ZipLayout& l) { PutLe32(b, l.central[1] + 42, 0); }, "ZIP format"},
      {"a record pointing into another entry's data",
       [](std::string& b, const ZipLayout& l) {
         // A local header laid inside the first entry's data.
         const std::string header = b.substr(l.local[1], 30 + 5);
         // The local header is 30 fixed bytes plus the 5-byte name, so offset 35 is where the
         // first entry's data begins. A copy of the second header placed there looks valid but
         // overlaps that data.
         b.replace(l.local[0] + 30 + 5, header.size(), header);
         PutLe32(b, l.central[1] + 42, 30 + 5);
       },
       "ZIP format"},
      {"two entries of one name",
       [](std::string& b, const ZipLayout& l) {
         // Changes the second name from `b.txt` to `a.txt` in both its local header and its
         // directory record, so the two records still agree with each other.
         b[l.local[1] + 30] = 'a';
         b[l.central[1] + 46] = 'a';
       },
       "ZIP format"},
      {"ZIP64 locator leading nowhere",
       [](std::string& b, const ZipLayout& l) {
         // Inserts a ZIP64 locator record just before the end record. Its pointer must be
         // bounds-checked before it is followed.
         std::string locator("PK\x06\x07", 4);
         locator += std::string(4, '\0') + std::string("\xf0\xff\xff\xff\0\0\0\0", 8) +
                    std::string("\1\0\0\0", 4);
         b.insert(l.end, locator);
       },
       "ZIP format"},
      {"cut in half", [](std::string& b, const ZipLayout&) { b.resize(b.size() / 2); },
       "ZIP format"},
      {"end record cut", [](std::string& b, const ZipLayout&) { b.resize(b.size() - 5); },
       "ZIP format"},
      {"shorter than an end record",
       [](std::string& b, const ZipLayout&) { b = std::string("PK\x03\x04", 4) + "0123456789"; },
       "ZIP format"},
      {"end record alone", [](std::string& b, const ZipLayout& l) { b = b.substr(l.end); },
       "No ZIP found"},
  };
  testsupport::TempDir dir;
  const std::string path = dir.Path() + "pacote.zip";
  for (const auto& c : cases) {
    testsupport::ZipBuilder zip;
    // The first entry uses the builder's default method and the second is stored, so both data
    // paths are covered.
    zip.Add({.name = "a.txt", .data = "conteúdo do primeiro"})
        .Add({.name = "b.txt", .data = "segundo", .method = 0});
    std::string bytes = zip.Build();
    c.damage(bytes, zip.Layout());
    testsupport::WriteFile(path, bytes);
    const auto opened = files::zip::Reader::Open(platform::FileSystem::Default(), path);
    const auto* failure = std::get_if<files::zip::Failure>(&opened);
    ASSERT_TRUE(failure) << c.what;
    EXPECT_EQ(failure->text, c.refused) << c.what;
  }
}

// Two entries for one target: which one stays would depend on the order of the directory.
TEST(ZipReadHostile, NamesLeadingToOneTargetAreRefused) {
  const struct {
    const char* first;
    const char* second;
    std::size_t count;
  } cases[] = {
      {"pasta/a.txt", "pasta//a.txt", 0},
      {"pasta/a.txt", "pasta\\a.txt", 0},
      {"pasta/a.txt", "pasta/./a.txt", 0},
      {"a.txt", "A.txt", 2},
  };
  testsupport::TempDir dir;
  const std::string path = dir.Path() + "pacote.zip";
  for (const auto& c : cases) {
    testsupport::ZipBuilder zip;
    zip.Add({.name = c.first, .data = "1"}).Add({.name = c.second, .data = "2"});
    testsupport::WriteFile(path, zip.Build());
    const auto opened = files::zip::Reader::Open(platform::FileSystem::Default(), path);
    const auto* reader = std::get_if<files::zip::Reader>(&opened);
    // A failed open counts as zero entries, so one expectation covers both outcomes.
    EXPECT_EQ(reader != nullptr ? reader->Count() : 0, c.count) << c.second;
    EXPECT_EQ(std::holds_alternative<files::zip::Failure>(opened), c.count == 0) << c.second;
  }
}

}  // namespace
