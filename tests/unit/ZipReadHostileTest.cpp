#include <gtest/gtest.h>

#include <functional>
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
using testsupport::ZipLayout;

// Damaged and hostile archives: every offset and length the reader takes from the file is
// checked before use, so each of these ends in an empty reader, never in a read outside the
// file or an allocation of what the archive claims.
TEST(ZipReadHostile, DamagedArchivesLeaveTheReaderEmpty) {
  using Damage = std::function<void(std::string&, const ZipLayout&)>;
  const struct {
    const char* what;
    Damage damage;
    Strings errors;
  } cases[] = {
      {"directory offset beyond the end record",
       [](std::string& b, const ZipLayout& l) { PutLe32(b, l.end + 16, l.end + 23); },
       {}},
      {"directory offset inside the end record",
       [](std::string& b, const ZipLayout& l) { PutLe32(b, l.end + 16, l.end + 10); },
       {"ZIP format"}},
      {"more entries than the directory holds",
       [](std::string& b, const ZipLayout& l) { PutLe16(b, l.end + 10, 3); },
       {"ZIP format"}},
      {"65535 entries",
       [](std::string& b, const ZipLayout& l) { PutLe16(b, l.end + 10, 0xffff); },
       {"ZIP format"}},
      {"second record's signature",
       [](std::string& b, const ZipLayout& l) { b[l.central[1]] = 'X'; },
       {"ZIP format"}},
      {"local header offset past the file",
       [](std::string& b, const ZipLayout& l) { PutLe32(b, l.central[0] + 42, 0xfffffff0); },
       {"ZIP format"}},
      {"local header offset inside the directory",
       [](std::string& b, const ZipLayout& l) { PutLe32(b, l.central[1] + 42, l.central[0]); },
       {"ZIP format"}},
      {"local header offset off a local header",
       [](std::string& b, const ZipLayout& l) { PutLe32(b, l.central[1] + 42, 1); },
       {"ZIP format"}},
      {"name length past the directory",
       [](std::string& b, const ZipLayout& l) { PutLe16(b, l.local[0] + 26, 0xffff); },
       {"ZIP format"}},
      {"extra length past the directory",
       [](std::string& b, const ZipLayout& l) { PutLe16(b, l.local[1] + 28, 0xffff); },
       {"ZIP format"}},
      {"compressed size past the directory",
       [](std::string& b, const ZipLayout& l) { PutLe32(b, l.local[0] + 18, 0xffffffff); },
       {"ZIP format"}},
      {"stored size past the directory",
       [](std::string& b, const ZipLayout& l) { PutLe32(b, l.local[1] + 22, 1000); },
       {"ZIP format"}},
      {"record runs into the end record",
       [](std::string& b, const ZipLayout& l) { PutLe16(b, l.central[1] + 32, 500); },
       {"ZIP format"}},
      {"cut in half",
       [](std::string& b, const ZipLayout&) { b.resize(b.size() / 2); },
       {"ZIP format"}},
      {"end record cut",
       [](std::string& b, const ZipLayout&) { b.resize(b.size() - 5); },
       {"ZIP format"}},
      {"shorter than an end record",
       [](std::string& b, const ZipLayout&) { b = std::string("PK\x03\x04", 4) + "0123456789"; },
       {"ZIP format"}},
      {"end record alone",
       [](std::string& b, const ZipLayout& l) { b = b.substr(l.end); },
       {"No ZIP found"}},
  };
  testsupport::TempDir dir;
  const std::string path = dir.Path() + "pacote.zip";
  for (const auto& c : cases) {
    testsupport::ZipBuilder zip;
    zip.Add({.name = "a.txt", .data = "conteúdo do primeiro"})
        .Add({.name = "b.txt", .data = "segundo", .method = 0});
    std::string bytes = zip.Build();
    c.damage(bytes, zip.Layout());
    testsupport::WriteFile(path, bytes);
    testsupport::RecordingUi ui;
    files::TZipRead reader(path, ui);
    EXPECT_EQ(reader.Count(), 0) << c.what;
    Strings errors;
    for (const auto& box : ui.boxes)
      errors.push_back(box.text);
    EXPECT_EQ(errors, c.errors) << c.what;
  }
}

}  // namespace
