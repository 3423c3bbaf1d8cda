/*
 * Runs files::DescompactaArquivo over stored reproducer packages read from
 * ATUALIZADOR_TEST_DATA/reproducers. Each must either install exactly its listed files and remove
 * the package, or be refused with one box whose text also appears among the recorded lines. A
 * refused package keeps the package and leaves no file in the destination. Names ending in ".gz"
 * are gunzipped through zlib's gz functions first.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "RecordingUi.h"
#include "TempDir.h"
#include "files/Descompacta.h"
#include "session/RunContext.h"

namespace {

using Strings = std::vector<std::string>;
using testsupport::ReadFile;

// A reproducer's bytes, gunzipped when its name ends with ".gz".
std::string Reproducer(const std::string& name) {
  const std::string path = std::string(ATUALIZADOR_TEST_DATA) + "/reproducers/" + name;
  // Names shorter than three bytes cannot end in ".gz"; the guard also keeps compare from being
  // given a position past the end, which would throw.
  if (name.size() < 3 || name.compare(name.size() - 3, 3, ".gz") != 0) return ReadFile(path);
  gzFile file = gzopen(path.c_str(), "rb");
  EXPECT_NE(file, nullptr) << path;
  std::string bytes;
  // On a failed open the EXPECT above records the failure and the empty result lets the case go
  // on.
  if (file == nullptr) return bytes;
  char buffer[65536];
  int got = 0;
  // gzread returns the bytes read, 0 at the end and a negative value on error; the loop stops on
  // either.
  while ((got = gzread(file, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<std::size_t>(got));
  // Tells a clean end from a read error.
  EXPECT_EQ(got, 0) << path;
  EXPECT_EQ(gzclose(file), Z_OK) << path;
  return bytes;
}

// Every file below root with its content.
std::map<std::string, std::string> Files(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files[e.path().string().substr(root.size())] = ReadFile(e.path());
  }
  return files;
}

// Packages that once went wrong, each now installed whole or refused whole.
TEST(DescompactaReproducers, AreInstalledWholeOrRefusedWhole) {
  // A 204-byte name, and a second whose slash is its 118th byte.
  const std::string longName = std::string(200, 'L') + ".txt";
  const std::string slashAt118 = std::string(117, 'L') + "/x.txt";
  const struct {
    const char* name;
    const char* what;
    std::string failure;
    std::map<std::string, std::string> files;
  } cases[] = {
      {"zip-1", "a date outside the calendar installs the entry", "", {{"a.txt", "abc"}}},
      {"zip-2", "a package cut short is refused", "ZIP format", {}},
      {"zip-3",
       "sizes in a data descriptor",
       "",
       {{"dd.txt",
         "data descriptor entry data descriptor entry data descriptor entry data descriptor "
         "entry data descriptor entry "}}},
      {"zip-3.infozip-piped",
       "Info-ZIP writing to a pipe",
       "",
       {{"d/a.txt", "hello world\n"}, {"d/sub/rep.txt", std::string(960, 'A')}}},
      {"zip-4.gz", "3,000 records for one entry are refused", "ZIP format", {}},
      {"zip-5",
       "names past 118 bytes are read whole",
       "",
       {{longName, "long"}, {slashAt118, "slash at 118"}}},
      {"zip-6", "a directory offset past the end is refused", "ZIP format", {}},
  };
  for (const auto& c : cases) {
    testsupport::TempDir dir;
    const std::string package = dir.Path() + "Pacote.zip";
    testsupport::WriteFile(package, Reproducer(c.name));
    testsupport::RecordingUi ui;
    session::Session session;
    session::RunContext context{session, ui, dir.Path()};
    const std::string destino = dir.Path() + "destino/";
    const bool installed = files::DescompactaArquivo(context, package, destino);
    // Installed exactly when no failure text is expected.
    EXPECT_EQ(installed, c.failure.empty()) << c.name << ": " << c.what;
    EXPECT_EQ(ui.BoxTexts(), c.failure.empty() ? Strings{} : Strings{c.failure}) << c.name;
    if (!c.failure.empty()) {
      ASSERT_FALSE(ui.lines.empty()) << c.name;
      // On refusal the last recorded line is a single space.
      EXPECT_EQ(ui.lines.back(), " ") << c.name;
      EXPECT_NE(std::find(ui.lines.begin(), ui.lines.end(), c.failure), ui.lines.end()) << c.name;
    }
    // Nothing else, no temporary file left behind either.
    EXPECT_EQ(Files(destino), c.files) << c.name;
    // A successful install removes the package; a refused one keeps it.
    EXPECT_EQ(std::filesystem::exists(package), !installed) << c.name;
  }
}

}  // namespace
