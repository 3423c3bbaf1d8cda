/*
 * Runs every fault in kFaults against two downloads into an installation folder: a package and a
 * startup file. The FaultyFileSystem is passed to the Session, so every file operation in a
 * download goes through it, and its refused counter shows that the fault was actually hit. Each
 * fault must produce exactly one UI line and leave no temporary file. The package test also
 * requires that the older package survives and that nothing is extracted.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FaultyFileSystem.h"
#include "RecordingUi.h"
#include "TestInstallation.h"
#include "ZipBuilder.h"
#include "api/UpdateServerClient.h"
#include "files/Package.h"
#include "files/StartupFiles.h"
#include "platform/TempFileBeside.h"
#include "session/RunContext.h"
#include "session/Session.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FakeReply;
using testsupport::FaultyFileSystem;
using testsupport::ReadFile;
using testsupport::WriteFile;
using Strings = std::vector<std::string>;

// A fault of the file layer under a download into the installation folder, and how the step
// reports it: the client's message for a transfer the file could not take, the save line for a
// file that could not be put in place.
struct Fault {
  // The name is used in SCOPED_TRACE, so a failing check shows which fault it came from.
  const char* name;
  std::function<void(FaultyFileSystem&, const std::string& folder, const std::string& target)>
      apply;
  // When true, the line must start with the connection-error header and contain reason. When
  // false, it must equal the save-failure line.
  bool duringTransfer;  // the client's message reports it, else the save line
  const char* reason;   // in the client's message
};

// Only 10 bytes of space, or a read-only folder, break the transfer itself. A failed sync, a
// failed rename or a read-only target fail only once the file is put in place.
const Fault kFaults[] = {
    {"disk full", [](auto& f, const auto&, const auto&) { f.spaceLeft = 10; }, true,
     "No space left on device"},
    {"read-only folder", [](auto& f, const auto& folder, const auto&) { f.readOnly = {folder}; },
     true, "Permission denied"},
    {"flush fails", [](auto& f, const auto&, const auto&) { f.failSync = true; }, false, ""},
    {"rename fails", [](auto& f, const auto&, const auto&) { f.failRename = true; }, false, ""},
    {"read-only file", [](auto& f, const auto&, const auto& target) { f.readOnly = {target}; },
     false, ""},
};

// The installation's downloads through a file layer with faults.
class DownloadFaultTest : public ::testing::Test {
 protected:
  // Assumes installation.Path() ends in a separator.
  std::string Path(const std::string& name) const { return installation.Path() + name; }

  // The temporary files of downloads left in the installation folder.
  Strings Temporaries() const {
    // Only the top level is checked, and any name containing the marker counts.
    Strings names;
    for (const auto& entry : fs::directory_iterator(installation.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.find(platform::kTempMarker) != std::string::npos) names.push_back(name);
    }
    return names;
  }

  // The fixture is shared by every fault in a loop, so every fault field and the recorded lines
  // are cleared before the next fault is applied.
  void Reset() {
    files.spaceLeft.reset();
    files.failSync = files.failRename = false;
    files.readOnly.clear();
    files.refused = 0;
    ui.lines.clear();
  }

  testsupport::TestInstallation installation;
  FaultyFileSystem files;
  // Members are built in declaration order, so files exists before session takes it, and context
  // is built after session and ui.
  session::Session session{files};
  testsupport::RecordingUi ui;
  session::RunContext context{session, ui, installation.Path()};
  // The lambda reads the server's base address each time the client needs it.
  api::UpdateServerClient api{
      session.Log(), [this] { return installation.Server().ApiBase(); }, {}};
};

TEST_F(DownloadFaultTest, APackageTheDiskCannotTakeLeavesTheOlderOneAndIsReported) {
  testsupport::ZipBuilder zip;
  zip.Add({.name = "Caixa.exe", .data = std::string(5000, 'p')});
  FakeReply reply;
  reply.body = zip.Build();
  reply.contentType = "application/zip";
  // The reply is registered once and serves every fault in the loop.
  installation.Reply(
      "download?registro=7B1D5C2E-94A3-4F6B-8E21-C0D4A9F3B712&filename=versao/1.2.7.0/Caixa.zip&",
      reply);
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    Reset();
    // The older package is rewritten on every pass so each fault can be checked against it.
    WriteFile(Path("Caixa.zip"), "older package");
    fault.apply(files, installation.Path(), Path("Caixa.zip"));

    EXPECT_FALSE(files::BaixaPacote(context, api, "versao/1.2.7.0/Caixa.zip", "Caixa.zip",
                                    installation.Path()));
    ASSERT_EQ(ui.lines.size(), 1u);
    if (fault.duringTransfer) {
      // An rfind at position 0 returns 0 only when the line starts with the header.
      EXPECT_EQ(ui.lines[0].rfind("Erro de conexão no servidor\r\n", 0), 0u) << ui.lines[0];
      EXPECT_NE(ui.lines[0].find(fault.reason), std::string::npos) << ui.lines[0];
    } else {
      EXPECT_EQ(ui.lines[0], "Falha ao salvar o arquivo \"Caixa.zip\"");
    }
    // This proves the fault was actually hit, not merely avoided.
    EXPECT_GT(files.refused, 0);
    EXPECT_EQ(ReadFile(Path("Caixa.zip")), "older package");
    // A failed download must not go on to extract the package.
    EXPECT_FALSE(fs::exists(Path("Caixa.exe")));
    EXPECT_EQ(Temporaries(), Strings{});
  }
}

TEST_F(DownloadFaultTest, AStartupFileTheDiskCannotTakeIsReportedAndNotLeftHalf) {
  // Removing the file first means its absence afterwards shows that no partial file was put in
  // place.
  fs::remove(Path("Quorvel.ini"));
  FakeReply ini;
  // The file's Server setting points back at the test server.
  ini.body = "[Sistema]\r\nServer=" + installation.Server().ApiBase() + "\r\n[Loja]\r\n";
  ini.contentType = "text/plain";
  installation.Server().Reply("/desktop/Quorvel.ini", ini);
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    Reset();
    fault.apply(files, installation.Path(), Path("Quorvel.ini"));

    // The return value is not checked. The single UI line is what must report the failure.
    files::BaixaArquivosIniciais(context, {});
    EXPECT_EQ(ui.lines, Strings{"Erro ao baixar o arquivo de configurações"});
    EXPECT_GT(files.refused, 0);
    EXPECT_FALSE(fs::exists(Path("Quorvel.ini")));
    EXPECT_EQ(Temporaries(), Strings{});
  }
}

}  // namespace
