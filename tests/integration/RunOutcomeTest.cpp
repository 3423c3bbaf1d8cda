/*
 * Runs a table of update runs and checks which closing line each ends with. Each case seeds two
 * MariaDB databases for a profile and serves activity and, optionally, an empty newest version,
 * plus the listed packages. It then runs the update with the case's choices. It checks the last UI
 * line, RunResult.success, which package downloads were requested and whether the nfse/logo folder
 * exists. The test is skipped when no MariaDB fixture is available.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "MariaDbServer.h"
#include "RecordingUi.h"
#include "ScopedEnv.h"
#include "StartedInstallation.h"
#include "ZipBuilder.h"
#include "api/UpdateServerClient.h"
#include "app/ProfileList.h"
#include "app/Startup.h"
#include "app/UpdateRun.h"
#include "config/Config.h"
#include "files/SelfUpdate.h"

namespace {

using testsupport::FakeReply;
using testsupport::MariaDbServer;
using Strings = std::vector<std::string>;

// A zip with one entry of the given name holding "x", served as application/zip.
FakeReply Package(const std::string& name) {
  testsupport::ZipBuilder zip;
  zip.Add({.name = name, .data = "x"});
  FakeReply reply;
  reply.body = zip.Build();
  reply.contentType = "application/zip";
  return reply;
}

// Which boxes are ticked and what the server serves decide the closing line: every ticked step
// that ran counts, and a failed one is not undone by a later success.
TEST(RunOutcome, EveryStepThatRanDecides) {
  if (!MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture (scripts/mariadb start)";
  const std::string success = "Atualização concluída com sucesso.";
  const std::string failure = "Erro na atualização. Verifique as mensagens anteriores.";
  const struct {
    const char* what;
    session::UpdateChoices choices;
    // Remote paths the fake server answers; any other download gets no package.
    std::vector<const char*> served;  // packages the server has
    bool emptyNewestVersion;
    std::string closing;
    std::vector<const char*> requested;
    std::vector<const char*> notRequested;
  } cases[] = {
      {"only NFe, served",
       {false, false, false, true, false},
       {"schemas/nfe.zip"},
       false,
       success,
       {"schemas/nfe.zip"},
       {}},
      {"nothing ticked", {false, false, false, false, false}, {}, false, failure, {}, {}},
      {"program fails, point of sale succeeds",
       {false, true, true, false, false},
       {"versao/1.2.5.0/Caixa.zip"},
       false,
       failure,
       {"versao/1.2.5.0/Quorvel.zip", "versao/1.2.5.0/Caixa.zip"},
       {}},
      {"program fails, NFe schemas succeed",
       {false, true, false, true, false},
       {"schemas/nfe.zip"},
       false,
       failure,
       {"versao/1.2.5.0/Quorvel.zip", "schemas/nfe.zip"},
       {}},
      {"no newest version: programs skipped, schemas run",
       {false, true, true, true, false},
       {"schemas/nfe.zip"},
       true,
       success,
       {"schemas/nfe.zip"},
       {"versao/1.2.5.0/Quorvel.zip", "versao/1.2.5.0/Caixa.zip"}},
      // The logo's package is asked for its size before the run changes anything; that it is
      // not downloaded shows in its missing folder.
      {"NFSe fails: no logo",
       {false, false, false, false, true},
       {},
       false,
       failure,
       {"schemas/nfse.zip"},
       {}},
      {"NFSe and logo",
       {false, false, false, false, true},
       {"schemas/nfse.zip", "schemas/logo.zip"},
       false,
       success,
       {"schemas/nfse.zip", "schemas/logo.zip"},
       {}},
  };
  for (const auto& c : cases) {
    testsupport::StartedInstallation started;
    testsupport::TestInstallation& installation = started.installation;
    testsupport::TempDir desktop;
    testsupport::ScopedEnv desktopDir{"XDG_DESKTOP_DIR", desktop.Path()};
    testsupport::ScopedDatabase databases("desfecho", testsupport::ScopedDatabase::Databases::kTwo);
    testsupport::SeedInstallation(databases.Name(), "R", "1.2.5.0");
    installation.WriteDatabaseProfile("Loja", databases.Name(), databases.SecondName());
    installation.Reply("update/ativo", FakeReply::Json(R"({"ativo":true})"));
    // An empty newest version makes the run skip the program packages, as the "no newest version"
    // case expects.
    if (c.emptyNewestVersion)
      installation.Reply("update/maxversao", FakeReply::Json(R"({"versao":""})"));
    for (const char* remote : c.served) {
      // The file name after the last slash picks the entry: the two program zips hold their
      // executables, and the others a .txt file.
      const std::string name = std::string(remote).substr(std::string(remote).rfind('/') + 1);
      const std::string program = name == "Quorvel.zip" ? "Quorvel.exe"
                                  : name == "Caixa.zip" ? "Caixa.exe"
                                                        : name + ".txt";
      installation.Reply(
          std::string("download?registro=7B1D5C2E-94A3-4F6B-8E21-C0D4A9F3B712&filename=") + remote +
              "&",
          Package(program));
    }
    ASSERT_TRUE(started.Start());
    // Selecting the profile "Loja" before the choices are set.
    started.profiles.ValueChanged("Loja");
    started.context.choices = c.choices;
    const app::RunResult result = started.RunUpdate();
    EXPECT_EQ(started.ui.lines.back(), c.closing) << c.what;
    EXPECT_EQ(result.success, c.closing == success) << c.what;
    const auto requests = installation.Server().Requests();
    const auto requested = [&](const char* remote) {
      return std::any_of(requests.begin(), requests.end(), [&](const auto& request) {
        // Matching "filename=" with the trailing "&" keeps one remote from matching as a prefix of
        // a longer one.
        return request.target.find(std::string("filename=") + remote + "&") != std::string::npos;
      });
    };
    for (const char* remote : c.requested)
      EXPECT_TRUE(requested(remote)) << c.what << " " << remote;
    for (const char* remote : c.notRequested)
      EXPECT_FALSE(requested(remote)) << c.what << " " << remote;
    // The logo folder must exist only when NFSe was ticked and the whole run succeeded; a failed
    // NFSe step leaves it absent.
    EXPECT_EQ(std::filesystem::exists(installation.Path() + "nfse/logo"),
              c.choices.SchemasNFSe && c.closing == success)
        << c.what;
  }
}

}  // namespace
