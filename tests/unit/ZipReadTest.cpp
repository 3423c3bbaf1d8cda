#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingUi.h"
#include "TempDir.h"
#include "ZipBuilder.h"
#include "files/ZipRead.h"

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

  Strings Errors() const {
    Strings texts;
    for (const auto& box : ui.boxes) {
      if (box.kind == testsupport::RecordingUi::Box::Kind::Error) texts.push_back(box.text);
    }
    EXPECT_EQ(texts.size(), ui.boxes.size()) << "only error boxes are expected";
    return texts;
  }

  static Strings Names(const files::TZipRead& zip) {
    Strings names;
    for (int i = 0; i < zip.Count(); ++i)
      names.push_back(zip.Entry(i).Name);
    return names;
  }

  testsupport::TempDir dir;
  testsupport::RecordingUi ui;
};

TEST_F(ZipReadTest, EndRecordIsSoughtBehindCommentsOfUpTo31Bytes) {
  const struct {
    std::size_t commentSize;
    int count;
    Strings errors;
  } cases[] = {
      {0, 1, {}}, {1, 1, {}}, {31, 1, {}}, {32, 0, {"ZIP format"}}, {200, 0, {"ZIP format"}},
  };
  for (const auto& c : cases) {
    ui.boxes.clear();
    ZipBuilder zip;
    zip.Add({.name = "a.txt", .data = "conteúdo"}).Comment(std::string(c.commentSize, 'c'));
    files::TZipRead reader(Save(zip.Build()), ui);
    EXPECT_EQ(reader.Count(), c.count) << c.commentSize;
    EXPECT_EQ(Errors(), c.errors) << c.commentSize;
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
      {"long name", {{.name = longName, .data = "l"}}, {longName.substr(0, 118)}},
  };
  for (const auto& c : cases) {
    ZipBuilder zip;
    for (const auto& e : c.entries)
      zip.Add(e);
    files::TZipRead reader(Save(zip.Build()), ui);
    EXPECT_EQ(Names(reader), c.names) << c.what;
  }
  EXPECT_TRUE(ui.boxes.empty());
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
  files::TZipRead reader(Save(bytes), ui);
  ASSERT_EQ(reader.Count(), 1);
  const files::TZipEntry& e = reader.Entry(0);
  EXPECT_EQ(e.Name, "local.txt");
  EXPECT_EQ(e.zzipMethod, 8);
  EXPECT_EQ(e.zlastModDate, testsupport::DosDate(2024, 5, 17));
  EXPECT_EQ(e.zlastModTime, testsupport::DosTime(14, 30, 8));
  EXPECT_EQ(e.zcrc32, testsupport::Crc32("dados"));
  EXPECT_EQ(e.zfullSize, 5u);
  EXPECT_EQ(e.zzipSize, testsupport::Deflate("dados").size());
  EXPECT_EQ(e.dataOffset, zip.Layout().local[0] + 30 + 9);
}

TEST_F(ZipReadTest, DirectoryRecordsAreSteppedByTheLocalNameLength) {
  // The second record is only found when the first one's length counts the local name.
  ZipBuilder same;
  same.Add({.name = "a.txt", .data = "1", .centralName = "A.TXT"}).Add({.name = "b.txt"});
  files::TZipRead sameLength(Save(same.Build()), ui);
  EXPECT_EQ(Names(sameLength), (Strings{"a.txt", "b.txt"}));
  EXPECT_TRUE(Errors().empty());

  ZipBuilder longer;
  longer.Add({.name = "a.txt", .data = "1", .centralName = "a-longer.txt"}).Add({.name = "b.txt"});
  files::TZipRead otherLength(Save(longer.Build()), ui);
  EXPECT_EQ(otherLength.Count(), 0);
  EXPECT_EQ(Errors(), (Strings{"ZIP format"}));
}

TEST_F(ZipReadTest, OffsetsCountFromTheFirstLocalHeader) {
  // Bytes before the archive, as in a self-extracting program.
  ZipBuilder zip;
  zip.Prefix(std::string(1000, '\x90') + "PK\x05\x06").Add({.name = "a.txt", .data = "abc"});
  files::TZipRead reader(Save(zip.Build()), ui);
  EXPECT_EQ(reader.ZipStartOffset(), 1004u);
  EXPECT_EQ(Names(reader), (Strings{"a.txt"}));
  EXPECT_EQ(reader.Entry(0).dataOffset, 1004u + 30 + 5);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ZipReadTest, NoArchiveFoundIsShownOnlyWhenAsked) {
  const std::string good = ZipBuilder().Add({.name = "a.txt", .data = "a"}).Build();
  const struct {
    const char* what;
    std::string content;
    std::uint64_t start;
    std::uint64_t size;
    bool show;
    int count;
    Strings errors;
  } cases[] = {
      {"text file", "isto não é um zip", 0, 0, true, 0, {"No ZIP found"}},
      {"text file, quiet", "isto não é um zip", 0, 0, false, 0, {}},
      {"empty file", "", 0, 0, true, 0, {"No ZIP found"}},
      {"search starts past the archive", good, 1, 0, true, 0, {"No ZIP found"}},
      {"size cuts the end record off", good, 0, good.size() - 1, false, 0, {"ZIP format"}},
      {"size past the file's end", good, 0, good.size() + 100, true, 1, {}},
  };
  for (const auto& c : cases) {
    ui.boxes.clear();
    files::TZipRead reader(Save(c.content), ui, c.start, c.size, c.show);
    EXPECT_EQ(reader.Count(), c.count) << c.what;
    EXPECT_EQ(Errors(), c.errors) << c.what;
  }
}

TEST_F(ZipReadTest, MissingOrUnreadableFileIsEmptyWithoutMessage) {
  for (const std::string& path : {dir.Path() + "nada.zip", dir.Path()}) {
    files::TZipRead reader(path, ui);
    EXPECT_EQ(reader.Count(), 0) << path;
  }
  EXPECT_TRUE(ui.boxes.empty());
}

}  // namespace
