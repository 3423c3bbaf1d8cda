#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "RecordingUi.h"
#include "TempDir.h"
#include "files/Descompacta.h"
#include "session/RunContext.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// Packages made by other tools: Info-ZIP's zip writes extra fields in its local headers,
// folder entries and deflated and stored entries, as the vendor's packager may.
TEST(Descompacta, UnpacksWhatTheZipToolMade) {
  if (std::system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no zip tool";
  testsupport::TempDir dir;
  const std::string source = dir.Path() + "origem/";
  std::filesystem::create_directories(source + "Schemas/NFe");
  std::string large;
  for (int i = 0; i < 40000; ++i)
    large += "<linha numero=\"" + std::to_string(i) + "\"/>\n";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"Quorvel", "programa"},
      {"vazio.txt", ""},
      {"Schemas/NFe/nfe_v4.00.xsd", large},
      {"Schemas/NFe/leia-me.txt", "x"},
  };
  // An even second: a DOS time holds no odd ones.
  const std::time_t when = 1700000000;
  for (const auto& [name, content] : files) {
    WriteFile(source + name, content);
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (source + name).c_str(), times, 0), 0);
  }
  const std::string package = dir.Path() + "pacote.zip";
  // Written to a pipe, the tool cannot go back to the local headers: their sizes follow the
  // data in descriptors. Forced ZIP64 gives every entry its ZIP64 extra fields.
  const struct {
    const char* what;
    std::string command;
  } tools[] = {
      {"to a file", "zip -q -r '" + package + "' ."},
      {"to a pipe", "zip -q -r - . | cat > '" + package + "'"},
      {"forced ZIP64", "zip -q -r -fz '" + package + "' ."},
  };
  for (const auto& tool : tools) {
    ASSERT_EQ(std::system(("cd '" + source + "' && " + tool.command).c_str()), 0) << tool.what;
    testsupport::RecordingUi ui;
    session::Session session;
    session::RunContext context{session, ui, dir.Path()};
    const std::string destino = dir.Path() + "destino/";
    std::filesystem::remove_all(destino);
    EXPECT_TRUE(files::DescompactaArquivo(context, package, destino)) << tool.what;
    EXPECT_TRUE(ui.boxes.empty()) << tool.what;
    EXPECT_EQ(ui.lines.size(), files.size()) << tool.what;
    for (const auto& [name, content] : files) {
      EXPECT_EQ(ReadFile(destino + name), content) << tool.what << ": " << name;
      struct stat st {};
      ASSERT_EQ(::stat((destino + name).c_str(), &st), 0) << name;
      EXPECT_EQ(st.st_mtim.tv_sec, when) << tool.what << ": " << name;
    }
    EXPECT_FALSE(std::filesystem::exists(package)) << tool.what;
  }
}

}  // namespace
