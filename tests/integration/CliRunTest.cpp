/*
 * Runs the built command-line program in a child process against a TestInstallation whose fake
 * update server answers with replies each test chooses, and compares stdout line by line with the
 * shared startup and run line lists. DISPLAY is unset for every test so the program sees no
 * desktop, except in the X11 test, which starts its own Xvfb and points DISPLAY at it. Tests that
 * need MariaDB skip when the fixture is absent.
 */
#include <gtest/gtest.h>

// After gtest, whose names Xlib's None and Bool macros would clobber.
#ifdef ATUALIZADOR_WITH_X11
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include "MariaDbServer.h"
#include "RunLines.h"
#include "RunProgram.h"
#include "ScopedEnv.h"
#include "TestInstallation.h"
#include "Xvfb.h"
#include "ZipBuilder.h"

namespace {

using testsupport::Concat;
using testsupport::FakeReply;
using testsupport::kRunErrorClosing;
using testsupport::kRunOpening;
using testsupport::Lines;
using testsupport::RunProgram;
using Strings = std::vector<std::string>;

// "&Atualizar" pressed by the command-line program on a test installation.
class CliRunTest : public ::testing::Test {
 protected:
  testsupport::ProgramOutput Cli(Strings args) {
    args.insert(args.begin(), {testsupport::CliPath(), "--dir", installation.Path()});
    return RunProgram(args);
  }
  // True when the fake server received any request whose target is exactly this path, whatever the
  // order.
  bool Requested(const std::string& target) {
    const auto requests = installation.Server().Requests();
    return std::any_of(requests.begin(), requests.end(),
                       [&](const auto& request) { return request.target == target; });
  }

  testsupport::TestInstallation installation;
  testsupport::ScopedEnv noDisplay{"DISPLAY", std::nullopt};
  // The lines every run prints first: a blank line, the server contact and the version the fake
  // server offers.
  const Strings startupLines = {" ", "Conectado ao servidor de atualização...",
                                "Versão disponível para download: 1.2.7.0"};
};

// With no profile given or remembered, the run prints its opening lines, warns on stderr and ends
// with status 1.
TEST_F(CliRunTest, WithoutAProfileTheRunAsksForOne) {
  const auto r = Cli({});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Lines(r.out), Concat(startupLines, kRunOpening));
  EXPECT_EQ(r.err, "aviso: Selecione uma conexão\n");
}

TEST_F(CliRunTest, AnInactiveServerEndsWithTheErrorLine) {
  // The run stops at the server's active check; -log puts its switch line before everything else.
  installation.Reply("update/ativo", FakeReply::Json(R"({"ativo":false})"));
  const auto r = Cli({"--profile", "Loja", "-log"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Lines(r.out),
            Concat(Concat(Concat({"* Salvando LOG *"}, startupLines), kRunOpening),
                   Concat({"Servidor de atualização não está ativo"}, kRunErrorClosing)));
  EXPECT_EQ(r.err, "");
}

TEST_F(CliRunTest, MissingDatabasesAreCreatedWithYes) {
  if (!testsupport::MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture";
  // Fresh names for databases that do not exist yet, so the run must create them.
  const std::string dados = testsupport::MariaDbServer::UniqueName("cli");
  const std::string controle = testsupport::MariaDbServer::UniqueName("cli");
  installation.WriteDatabaseProfile("Loja", dados, controle);
  installation.Reply("update/ativo", FakeReply::Json(R"({"ativo":true})"));
  const auto r = Cli({"--profile", "Loja", "--yes"});
  // The drop runs straight after the program, before any assertion could return early and leave
  // the databases behind.
  testsupport::MariaDbServer::Execute("DROP DATABASE IF EXISTS " + dados +
                                      "; DROP DATABASE IF EXISTS " + controle);
  // Status 1: the new databases hold no version, so the run ends with the error closing lines
  // right after the version check.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "pergunta: Banco de dados não existe. Deseja criá-lo? [s/N] s\n");
  // The new databases hold no version yet.
  EXPECT_EQ(Lines(r.out), Concat(Concat(startupLines, kRunOpening),
                                 Concat({"Criando o banco de dados: " + dados,
                                         "Criando o banco de dados: " + controle, "Bancos criados",
                                         "Verificando versão do banco de dados"},
                                        kRunErrorClosing)));
  EXPECT_TRUE(Requested("/api/V1/update/ativo"));
}

TEST_F(CliRunTest, ANewerUpdaterReplacesTheDesktopProgramAndTheRunGoesOn) {
  // A higher updater version is offered, a probe program is served as the download and the server
  // then reports itself inactive, so the run ends soon after the replacement.
  installation.Reply("versaoatualizador", FakeReply::Json(R"({"versao":"9.9.9.9"})"));
  // The downloaded updater must tell the version announced.
  const testsupport::ScopedEnv version("ATUALIZADOR_PROBE_VERSION", "9.9.9.9");
  FakeReply program;
  program.body = testsupport::ReadFile(ATUALIZADOR_RESTART_PROBE);
  program.contentType = "application/octet-stream";
  installation.Reply("download", program);
  installation.Reply("update/ativo", FakeReply::Json(R"({"ativo":false})"));
  const auto r = Cli({"--profile", "Loja"});
  const Strings out = Lines(r.out);
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(Strings(out.begin(), out.begin() + 3),
            (Strings{" ", "Baixando nova versão do programa atualizador...",
                     "Salvando arquivo baixado..."}));
  // The run went on after the replacement and ended on the closing line caused by the inactive
  // server.
  EXPECT_EQ(out.back(), kRunErrorClosing.back());
  // The downloaded bytes replace the updater in the installation folder unchanged.
  EXPECT_EQ(testsupport::ReadFile(installation.Path() + "atualizador"), program.body);
}

TEST_F(CliRunTest, SchemaPackagesAreInstalledAndTheRunSucceeds) {
  if (!testsupport::MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture";
  testsupport::ScopedDatabase databases("cli_nfe", testsupport::ScopedDatabase::Databases::kTwo);
  testsupport::SeedInstallation(databases.Name(), "R", "1.2.5.0");
  installation.WriteDatabaseProfile("Loja", databases.Name(), databases.SecondName());
  installation.Reply("update/ativo", FakeReply::Json(R"({"ativo":true})"));
  testsupport::ZipBuilder zip;
  // One schema file inside the zip, whose inner path must survive the unpacking.
  zip.Add({.name = "v4/nfe.xsd", .data = "<xsd/>"});
  FakeReply package;
  package.body = zip.Build();
  package.contentType = "application/zip";
  installation.Reply("download", package);
  // --no-program skips the updater check and --nfe asks for the schema packages, so the one
  // download served is the zip.
  const auto r = Cli({"--profile", "Loja", "--no-program", "--nfe"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const Strings out = Lines(r.out);
  EXPECT_NE(std::find(out.begin(), out.end(), "Baixando arquivos NFe..."), out.end());
  EXPECT_EQ(out.back(), "Atualização concluída com sucesso.");
  // The zip is unpacked under nfe/schemas keeping its inner path, and the downloaded archive is
  // removed afterwards.
  EXPECT_EQ(testsupport::ReadFile(installation.Path() + "nfe/schemas/v4/nfe.xsd"), "<xsd/>");
  EXPECT_FALSE(std::filesystem::exists(installation.Path() + "nfe.zip"));
}

// A build without libX11 sees no window, so there is nothing of this to show.
#ifdef ATUALIZADOR_WITH_X11
struct CloseDisplay {
  // Deleter for the unique_ptr below, so the display connection is closed however the test
  // returns.
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// An open window with the ERP's title stops the run before the server's active check; once the
// window is destroyed, the same run reaches that check.
TEST_F(CliRunTest, TheOpenErpWindowStopsTheRun) {
  if (!testsupport::Xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  testsupport::Xvfb server;
  testsupport::ScopedEnv display{"DISPLAY", server.DisplayName()};
  std::unique_ptr<Display, CloseDisplay> x(XOpenDisplay(server.DisplayName().c_str()));
  ASSERT_NE(x, nullptr);
  const Window erp =
      XCreateSimpleWindow(x.get(), DefaultRootWindow(x.get()), 0, 0, 200, 100, 0, 0, 0);
  XStoreName(x.get(), erp, "Quorvel.");
  XMapWindow(x.get(), erp);
  // XSync makes the window exist on the X server before the child process looks for it.
  XSync(x.get(), False);

  const auto r = Cli({"--profile", "Loja"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Lines(r.out), Concat(startupLines, kRunOpening));
  EXPECT_EQ(r.err, "aviso: Encerre o Quorvel antes de continuar com a atualização do sistema.\n");
  EXPECT_FALSE(Requested("/api/V1/update/ativo"));

  XDestroyWindow(x.get(), erp);
  XSync(x.get(), False);
  installation.Reply("update/ativo", FakeReply::Json(R"({"ativo":false})"));
  const auto closed = Cli({"--profile", "Loja"});
  EXPECT_EQ(closed.err, "");
  EXPECT_TRUE(Requested("/api/V1/update/ativo"));
}
#endif

}  // namespace
