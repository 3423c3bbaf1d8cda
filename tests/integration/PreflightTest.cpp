#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "FakeWindowFinder.h"
#include "FaultyFileSystem.h"
#include "MariaDbServer.h"
#include "RecordingUi.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "TestInstallation.h"
#include "ZipBuilder.h"
#include "app/Preflight.h"
#include "app/ProfileList.h"
#include "app/Startup.h"
#include "app/UpdateRun.h"
#include "files/SelfUpdate.h"
#include "session/Session.h"

namespace {

using testsupport::FakeReply;
using testsupport::MariaDbServer;

// Serve appends the remote path and a closing '&' to this prefix.
constexpr const char* kDownload =
    "download?registro=7B1D5C2E-94A3-4F6B-8E21-C0D4A9F3B712&filename=";

// A started installation on a file system whose free space the test sets, with its databases
// at 1.2.5.0 on the fixture's server.
class PreflightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping rather than failing lets the suite run where no database server is started.
    if (!MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture (scripts/mariadb start)";
    databases.emplace("preflight", testsupport::ScopedDatabase::Databases::kTwo);
    testsupport::SeedInstallation(databases->Name(), "REG-7", "1.2.5.0");
    // REPEAT gives one 300000-character row, so the data dump needs far more than the 1000 bytes
    // one test allows.
    MariaDbServer::Execute(
        "CREATE TABLE dados (texto LONGTEXT); INSERT INTO dados VALUES "
        "(REPEAT('x', 300000))",
        databases->Name());
    installation.WriteDatabaseProfile("Loja", databases->Name(), databases->SecondName());
    installation.Reply("update/ativo", FakeReply::Json(R"({"ativo":true})"));
    // ASSERT ends SetUp if Startup fails, since every test needs a started installation.
    ASSERT_TRUE(app::Startup(context, profiles, replacement).Run({"/opt/quorvel/atualizador"}));
    profiles.ValueChanged("Loja");
    // Clears whatever choices Startup set, so each test does only what it chooses.
    context.choices = {};
  }
  void Serve(const std::string& remote, FakeReply reply) {
    installation.Reply(kDownload + remote + "&", std::move(reply));
  }
  // Clearing the lines first leaves only this run's lines to check; the run uses the session's API
  // client.
  app::RunResult Run() {
    ui.lines.clear();
    return app::UpdateRun(context, profiles, *session.ApiQuorvel()).Run();
  }
  bool HasLineStartingWith(const std::string& prefix) const {
    return std::any_of(ui.lines.begin(), ui.lines.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  }
  // Tests compare this version row before and after to show a refused run changed nothing.
  MariaDbServer::Rows Versao() {
    return MariaDbServer::Query("SELECT versao, atualizar FROM tbl_versao", databases->Name());
  }

  testsupport::TestInstallation installation;
  testsupport::TempDir desktop;
  testsupport::ScopedEnv desktopDir{"XDG_DESKTOP_DIR", desktop.Path()};
  // Optional so the databases are made in SetUp, after the skip check.
  std::optional<testsupport::ScopedDatabase> databases;
  testsupport::FaultyFileSystem files;
  testsupport::RecordingUi ui;
  testsupport::FakeWindowFinder windows;
  // Built on the FaultyFileSystem, so the run's free-space queries see files.freeSpace.
  session::Session session{files};
  session::RunContext context{session, ui, installation.Path(), platform::ProcessRunner::Default(),
                              windows};
  app::ProfileList profiles{context};
  files::DirectReplacement replacement;
};

// A 10 KiB package against 4 KiB free gives "10,0 KB" and "4,0 KB" in the message, and the run
// ends before announcing or saving any download.
TEST_F(PreflightTest, PackagesThatDoNotFitEndTheRunBeforeTheFirstDownload) {
  FakeReply package;
  package.body = std::string(10 * 1024, 'p');
  Serve("versao/1.2.5.0/Quorvel.zip", package);
  context.choices.AtualizaPrograma = true;
  files.freeSpace = 4 * 1024;
  const app::RunResult result = Run();
  EXPECT_FALSE(result.success);
  EXPECT_NE(std::find(ui.lines.begin(), ui.lines.end(),
                      "Espaço insuficiente em " + installation.Path() +
                          ": são necessários 10,0 KB e há 4,0 KB livres. Nada foi alterado."),
            ui.lines.end())
      << testing::PrintToString(ui.lines);
  EXPECT_FALSE(HasLineStartingWith("Baixando o programa Quorvel"));
  EXPECT_FALSE(std::filesystem::exists(installation.Path() + "Quorvel.zip"));
}

TEST_F(PreflightTest, PackagesThatFitAreInstalled) {
  testsupport::ZipBuilder zip;
  zip.Add({.name = "Quorvel.exe", .data = std::string(20000, 'q')});
  FakeReply package;
  package.body = zip.Build();
  package.contentType = "application/zip";
  Serve("versao/1.2.5.0/Quorvel.zip", package);
  context.choices.AtualizaPrograma = true;
  // Free space exactly equal to the package size counts as enough room.
  files.freeSpace = package.body.size();
  EXPECT_TRUE(Run().success) << testing::PrintToString(ui.lines);
  EXPECT_FALSE(HasLineStartingWith("Espaço insuficiente"));
  EXPECT_TRUE(std::filesystem::exists(installation.Path() + "Quorvel.exe"));
}

// With 1000 bytes free the backup shortage ends the run: no backup folder is made and the version
// row keeps atualizar at 0.
TEST_F(PreflightTest, DumpsThatDoNotFitEndTheRunBeforeTheBackup) {
  context.choices.AtualizaBancoDados = true;
  context.choices.AtualizaPrograma = false;
  files.freeSpace = 1000;
  const app::RunResult result = Run();
  EXPECT_FALSE(result.success);
  const std::string backup = app::BackupFolderOf(context);
  const auto shortage =
      std::find_if(ui.lines.begin(), ui.lines.end(), [&](const std::string& line) {
        // The needed amount depends on the dump's size, so only the start of the line is fixed.
        return line.rfind("Espaço insuficiente em " + backup + ": são necessários ", 0) == 0;
      });
  ASSERT_NE(shortage, ui.lines.end()) << testing::PrintToString(ui.lines);
  // Below 1024, FormatSize shows the exact count, hence "1000 bytes".
  EXPECT_NE(shortage->find(" e há 1000 bytes livres. Nada foi alterado."), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(backup));
  EXPECT_EQ(Versao(), (MariaDbServer::Rows{{"1.2.5.0", "0"}}));
  // Without the backup ("-ib") the dumps need no room.
  context.switches.ignoreBackup = true;
  // Only the absence of a shortage line is checked, not the run's result.
  Run();
  EXPECT_FALSE(HasLineStartingWith("Espaço insuficiente")) << testing::PrintToString(ui.lines);
}

// Below 1024 the size is shown in bytes; from there it is divided into KB, MB or GB with one
// decimal and a comma, e.g. 1536 / 1024 = 1.5 gives "1,5 KB"; 5ull keeps 5 * 1024^3 from
// overflowing an int.
TEST(FormatSize, BytesThenOneDecimalWithAComma) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},   {1023, "1023 bytes"},          {1024, "1,0 KB"},
      {1536, "1,5 KB"}, {10 * 1024 * 1024, "10,0 MB"}, {5ull * 1024 * 1024 * 1024 / 2, "2,5 GB"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app::FormatSize(c.bytes), c.text) << c.bytes;
}

}  // namespace
