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
  ASSERT_EQ(std::system(("cd '" + source + "' && zip -q -r '" + package + "' .").c_str()), 0);

  testsupport::RecordingUi ui;
  session::Session session;
  session::RunContext context{session, ui, dir.Path()};
  const std::string destino = dir.Path() + "destino/";
  EXPECT_TRUE(files::DescompactaArquivo(context, package, destino));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ui.lines.size(), files.size());
  for (const auto& [name, content] : files) {
    EXPECT_EQ(ReadFile(destino + name), content) << name;
    struct stat st {};
    ASSERT_EQ(::stat((destino + name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mtim.tv_sec, when) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(package));
}

}  // namespace
