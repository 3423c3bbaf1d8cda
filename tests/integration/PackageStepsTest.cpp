/*
 * Integration tests for the package and essential-file steps, run against a test installation
 * whose fake server answers each download target the test registers. Each test registers replies
 * through Serve, calls one of the files:: steps with the fixture's RunContext and
 * UpdateServerClient, then checks the lines RecordingUi recorded and what ended up on disk. The
 * fixture points the desktop and data folders at temporary folders through environment variables,
 * so launchers and copied libraries stay out of the real home. Tests that loop over cases share
 * one fixture, so each iteration resets ui.lines and the files it checks.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "RecordingUi.h"
#include "ScopedEnv.h"
#include "TestInstallation.h"
#include "ZipBuilder.h"
#include "api/UpdateServerClient.h"
#include "config/Config.h"
#include "files/EssentialFiles.h"
#include "files/Package.h"
#include "files/ProgramUpdate.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FakeReply;
using testsupport::ReadFile;
using testsupport::WriteFile;
using Strings = std::vector<std::string>;
using Box = testsupport::RecordingUi::Box;

// Builds a zip body from the name/data pairs, in the given order, and labels it application/zip so
// the step treats the reply as a package.
FakeReply Package(const std::vector<std::pair<std::string, std::string>>& files) {
  testsupport::ZipBuilder zip;
  for (const auto& [name, data] : files)
    zip.Add({.name = name, .data = data});
  FakeReply reply;
  reply.body = zip.Build();
  reply.contentType = "application/zip";
  return reply;
}

// The exact progress line the extraction shows for each archive entry, trailing space included, so
// tests can compare whole lines.
std::string Unpacked(const std::string& name) {
  return "Descompactando o arquivo " + name + " ... Aguarde ... ";
}

// The package steps on a test installation with its own desktop and component folders.
class PackageStepsTest : public ::testing::Test {
 protected:
  // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a constructor.
  PackageStepsTest() { EXPECT_TRUE(session.InitConfig(installation.Path(), false, ui)); }

  // Tests give only the remote path; the fixed registration query in front and the trailing '&'
  // complete the target the server matches.
  void Serve(const std::string& remote, FakeReply reply) {
    installation.Reply(
        "download?registro=7B1D5C2E-94A3-4F6B-8E21-C0D4A9F3B712&filename=" + remote + "&",
        std::move(reply));
  }
  // Matching "filename=<remote>&" with the closing '&' keeps a name from matching a longer one
  // that merely starts with it, such as "a.zip" against "a.zip.old".
  bool Requested(const std::string& remote) {
    const auto requests = installation.Server().Requests();
    return std::any_of(requests.begin(), requests.end(), [&](const auto& request) {
      return request.target.find("filename=" + remote + "&") != std::string::npos;
    });
  }
  std::string Path(const std::string& name) const { return installation.Path() + name; }

  // Member order matters: installation, desktop and data are built before the ScopedEnv members
  // that read their paths, and session before the context and api that use it.
  testsupport::TestInstallation installation;
  testsupport::TempDir desktop;
  testsupport::TempDir data;
  // For the fixture's lifetime launchers go to desktop and copied libraries go under data.
  testsupport::ScopedEnv desktopDir{"XDG_DESKTOP_DIR", desktop.Path()};
  testsupport::ScopedEnv dataHome{"XDG_DATA_HOME", data.Path()};
  testsupport::RecordingUi ui;
  session::Session session;
  session::RunContext context{session, ui, installation.Path()};
  // The base address is read through a lambda, so it comes from the server when the client needs
  // it.
  api::UpdateServerClient api{
      session.Log(), [this] { return installation.Server().ApiBase(); }, {}};
};

// Each archive entry is announced in archive order, including one in a subfolder, and the
// downloaded zip is removed once unpacked.
TEST_F(PackageStepsTest, APackageIsStoredUnpackedAndDeleted) {
  Serve("versao/1.2.7.0/Caixa.zip", Package({{"Caixa.exe", "pdv"}, {"lib/x.dll", "x"}}));
  EXPECT_TRUE(files::BaixaPacote(context, api, "versao/1.2.7.0/Caixa.zip", "Caixa.zip",
                                 installation.Path()));
  EXPECT_EQ(ui.lines, (Strings{Unpacked("Caixa.exe"), Unpacked("lib/x.dll")}));
  EXPECT_EQ(ReadFile(Path("Caixa.exe")), "pdv");
  EXPECT_EQ(ReadFile(Path("lib/x.dll")), "x");
  EXPECT_FALSE(fs::exists(Path("Caixa.zip")));
}

// For each failing reply the step returns false, the older Caixa.zip keeps its content and nothing
// is unpacked.
TEST_F(PackageStepsTest, AFailedDownloadLeavesAnOlderPackageAlone) {
  // A 1 ms retry base keeps the three retries of the cut-short case fast.
  testsupport::ScopedEnv quickRetries{"ATUALIZADOR_RETRY_BASE_MS", "1"};
  const struct {
    FakeReply reply;
    std::string line;
    std::size_t retries;  // each announced before the failure's line
  } cases[] = {
      {FakeReply::Json("{}", 404), "Falha na conexão com o servidor", 0},
      {[] {
         FakeReply empty;
         empty.contentType = "application/zip";
         return empty;
       }(),
       "Arquivo não baixado: \"Caixa.zip\"", 0},
      // Cut at the same place every time, with nothing to continue from.
      {[] {
         FakeReply cut = Package({{"Caixa.exe", std::string(100000, 'c')}});
         cut.mode = FakeReply::Mode::CutShort;
         cut.cutAt = 100;
         return cut;
       }(),
       "", 3},
  };
  // The older package is written again on each pass, so every case starts from the same file.
  for (const auto& c : cases) {
    ui.lines.clear();
    WriteFile(Path("Caixa.zip"), "older package");
    Serve("versao/1.2.7.0/Caixa.zip", c.reply);
    EXPECT_FALSE(files::BaixaPacote(context, api, "versao/1.2.7.0/Caixa.zip", "Caixa.zip",
                                    installation.Path()));
    // ASSERT keeps the indexing below in range: three retries mean four lines, the last being the
    // failure.
    ASSERT_EQ(ui.lines.size(), c.retries + 1);
    for (std::size_t i = 0; i < c.retries; ++i)
      EXPECT_EQ(ui.lines[i], "Tentando novamente o download de Caixa.zip");
    // An empty line means the final message is checked only by its prefix, since the rest carries
    // the connection error's details.
    if (c.line.empty()) {
      EXPECT_EQ(ui.lines.back().rfind("Erro de conexão no servidor\r\n", 0), 0u) << ui.lines.back();
    } else {
      EXPECT_EQ(ui.lines.back(), c.line);
    }
    EXPECT_EQ(ReadFile(Path("Caixa.zip")), "older package");
    EXPECT_FALSE(fs::exists(Path("Caixa.exe")));
  }
}

// A non-empty directory named Caixa.zip cannot be replaced by a file, so saving fails and only the
// save failure is shown, with no unpacking lines.
TEST_F(PackageStepsTest, APackageThatCannotBeSavedIsReported) {
  fs::create_directories(Path("Caixa.zip/ocupado"));
  Serve("versao/1.2.7.0/Caixa.zip", Package({{"Caixa.exe", "pdv"}}));
  EXPECT_FALSE(files::BaixaPacote(context, api, "versao/1.2.7.0/Caixa.zip", "Caixa.zip",
                                  installation.Path()));
  EXPECT_EQ(ui.lines, (Strings{"Falha ao salvar o arquivo \"Caixa.zip\""}));
}

// With an updater file beside the program, the step writes a launcher for the program, whose Exec
// quotes the executable's full path and which is owner-executable, and a second launcher for the
// updater.
TEST_F(PackageStepsTest, TheProgramOfTheVersionWithItsLaunchers) {
  WriteFile(Path("atualizador"), "updater");
  Serve("versao/1.2.7.0/Quorvel.zip", Package({{"Quorvel.exe", "erp"}}));
  EXPECT_TRUE(files::AtualizaPrograma(context, api, "Loja", "1.2.7.0"));
  EXPECT_EQ(ui.lines.front(), "Baixando o programa Quorvel...");
  const std::string launcher = ReadFile(desktop.Path() + "Velmora Quorvel.desktop");
  EXPECT_NE(launcher.find("Exec=\"" + Path("Quorvel.exe") + "\""), std::string::npos) << launcher;
  EXPECT_NE(launcher.find("Name=Velmora Quorvel\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(desktop.Path() + "Velmora Atualizador.desktop"));
  // Masking with owner_exec compares only that bit, whatever the other permissions are.
  EXPECT_EQ(
      fs::status(desktop.Path() + "Velmora Quorvel.desktop").permissions() & fs::perms::owner_exec,
      fs::perms::owner_exec);
}

// A launcher already on the desktop is kept untouched, and without an updater file in the
// installation no updater launcher is made.
TEST_F(PackageStepsTest, AnExistingLauncherIsLeftAsItIs) {
  WriteFile(desktop.Path() + "Velmora PDV.desktop", "points elsewhere");
  Serve("versao/1.2.7.0/Caixa.zip", Package({{"Caixa.exe", "pdv"}}));
  EXPECT_TRUE(files::AtualizaPDV(context, api, "1.2.7.0"));
  EXPECT_EQ(ReadFile(desktop.Path() + "Velmora PDV.desktop"), "points elsewhere");
  EXPECT_FALSE(fs::exists(desktop.Path() + "Velmora Atualizador.desktop"));
}

TEST_F(PackageStepsTest, ABlankVersionFetchesTheNewestBuild) {
  Serve("versao/1.2.7.0/Quorvel.zip", Package({{"Quorvel.exe", "erp"}}));
  EXPECT_TRUE(files::AtualizaPrograma(context, api, "Loja", "  "));
  EXPECT_TRUE(Requested("versao/1.2.7.0/Quorvel.zip"));
  // Without the updater beside it, only the program's launcher.
  EXPECT_FALSE(fs::exists(desktop.Path() + "Velmora Atualizador.desktop"));
}

// The first call fails because neither the package nor the installation has Caixa.exe, and no
// launcher is made; once an older Caixa.exe exists, the same package passes.
TEST_F(PackageStepsTest, APackageWithoutTheProgramFailsUnlessAnOlderOneIsThere) {
  Serve("versao/1.2.7.0/Caixa.zip", Package({{"leiame.txt", "x"}}));
  EXPECT_FALSE(files::AtualizaPDV(context, api, "1.2.7.0"));
  EXPECT_FALSE(fs::exists(desktop.Path() + "Velmora PDV.desktop"));
  WriteFile(Path("Caixa.exe"), "older");
  EXPECT_TRUE(files::AtualizaPDV(context, api, "1.2.7.0"));
}

// Schemas are unpacked into nfe/schemas beside files already there, and the logo package into
// nfse/logo.
TEST_F(PackageStepsTest, SchemasGoToTheirFoldersAndAreNotRewrittenWhenCurrent) {
  Serve("schemas/nfe.zip", Package({{"nfe_v4.00.xsd", "<xsd/>"}}));
  Serve("schemas/logo.zip", Package({{"logo.png", "png"}}));
  fs::create_directories(Path("nfe/schemas"));
  WriteFile(Path("nfe/schemas/antigo.xsd"), "kept");
  EXPECT_TRUE(files::AtualizaSchemasNFe(context, api));
  EXPECT_EQ(ReadFile(Path("nfe/schemas/nfe_v4.00.xsd")), "<xsd/>");
  // Same inode and same write time after the second run show the current file was neither replaced
  // nor rewritten.
  const auto written = fs::last_write_time(Path("nfe/schemas/nfe_v4.00.xsd"));
  struct stat before {};
  ASSERT_EQ(stat(Path("nfe/schemas/nfe_v4.00.xsd").c_str(), &before), 0);
  EXPECT_TRUE(files::AtualizaSchemasNFe(context, api));
  struct stat after {};
  ASSERT_EQ(stat(Path("nfe/schemas/nfe_v4.00.xsd").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(fs::last_write_time(Path("nfe/schemas/nfe_v4.00.xsd")), written);
  EXPECT_EQ(ReadFile(Path("nfe/schemas/antigo.xsd")), "kept");
  EXPECT_TRUE(files::AtualizaLogoNFSe(context, api));
  EXPECT_EQ(ReadFile(Path("nfse/logo/logo.png")), "png");
  // Only the two schema runs show this line, so the logo step does not.
  EXPECT_EQ(std::count(ui.lines.begin(), ui.lines.end(), "Baixando arquivos NFe..."), 2);
}

// The essential-files list, entry by entry.
TEST_F(PackageStepsTest, EssentialFilesAreFetchedWhenMissingOrOfAnotherSize) {
  // certo.dll already has the listed 4 bytes and is skipped; errado.dll has 2 of 4 and is fetched;
  // novo.dll is absent and fetched; the entry with file_size 999 is neither announced nor changed,
  // while the entry spelled in capitals is fetched.
  WriteFile(Path("certo.dll"), "1234");
  WriteFile(Path("errado.dll"), "12");
  installation.Reply("list", FakeReply::Json(R"([
      {"name":"certo.dll","path":"libs/certo.dll","file_size":4},
      {"name":"errado.dll","path":"libs/errado.dll","file_size":4},
      {"name":"libeay32.dll","path":"libs/libeay32.dll","file_size":999},
      {"name":"LIBEAY32.DLL","path":"libs/maiusculo.dll","file_size":1},
      {"name":"novo.dll","path":"libs/novo.dll","file_size":3}])"));
  // Only these three paths are served, so a download of any other entry would find no reply.
  for (const char* name : {"errado.dll", "maiusculo.dll", "novo.dll"}) {
    FakeReply file;
    file.body = std::string("new-") + name;
    Serve(std::string("libs/") + name, file);
  }
  EXPECT_TRUE(files::CheckEssentialFiles(context, api));
  // Lines come in list order and name each entry's name, not its path.
  EXPECT_EQ(ui.lines,
            (Strings{"Download do arquivo: errado.dll", "Download do arquivo: LIBEAY32.DLL",
                     "Download do arquivo: novo.dll"}));
  EXPECT_EQ(ReadFile(Path("certo.dll")), "1234");
  EXPECT_EQ(ReadFile(Path("errado.dll")), "new-errado.dll");
  EXPECT_EQ(ReadFile(Path("libeay32.dll")), "lib");
  EXPECT_EQ(ReadFile(Path("novo.dll")), "new-novo.dll");
}

// Every entry must end current: a failed one fails the check, whatever follows it, and the
// entries after it are still fetched. An empty list fails with its reason.
TEST_F(PackageStepsTest, AnyFailedEntryFailsTheCheck) {
  const struct {
    const char* list;
    bool result;
    const char* line;  // shown among the check's lines
    bool fetchesC;     // the list's "c.dll", after a failed entry or not, is fetched
  } cases[] = {
      // The first entry has no path: its download raises; the two after it succeed.
      {R"([{"name":"a.dll","file_size":1},{"name":"b.dll","path":"libs/b.dll","file_size":1},
           {"name":"c.dll","path":"libs/c.dll","file_size":1}])",
       false, "Erro no download dos arquivos essenciais", true},
      {R"([{"name":"b.dll","path":"libs/b.dll","file_size":1},{"name":"a.dll","file_size":1}])",
       false, "Erro no download dos arquivos essenciais", false},
      {R"([{"name":"b.dll","path":"libs/b.dll","file_size":1},
           {"name":"c.dll","path":"libs/c.dll","file_size":1}])",
       true, "Download do arquivo: c.dll", true},
      {"[]", false, "O servidor não listou nenhum arquivo essencial", false},
      // A name that leaves the installation folder is refused, also before a good entry.
      {R"([{"name":"../fora.dll","path":"libs/b.dll","file_size":1},
           {"name":"c.dll","path":"libs/c.dll","file_size":1}])",
       false, "Nome de arquivo inválido na lista de arquivos essenciais: ../fora.dll", true},
  };
  // Both files are served once for every case below.
  Serve("libs/b.dll", [] {
    FakeReply r;
    r.body = "b";
    return r;
  }());
  Serve("libs/c.dll", [] {
    FakeReply r;
    r.body = "c";
    return r;
  }());
  // Removing b.dll and c.dll first makes fetchesC reflect only the current case.
  for (const auto& c : cases) {
    fs::remove(Path("b.dll"));
    fs::remove(Path("c.dll"));
    ui.lines.clear();
    installation.Reply("list", FakeReply::Json(c.list));
    // Streaming the list labels any failure with the case it came from.
    EXPECT_EQ(files::CheckEssentialFiles(context, api), c.result) << c.list;
    EXPECT_NE(std::find(ui.lines.begin(), ui.lines.end(), c.line), ui.lines.end()) << c.list;
    EXPECT_EQ(fs::exists(Path("c.dll")), c.fetchesC) << c.list;
  }
  // The refused "../fora.dll" entry wrote nothing beside the installation folder.
  EXPECT_FALSE(fs::exists(installation.Path() + "../fora.dll"));
}

// The second entry's path has no reply, so the check fails after b.dll was already written, and
// with SchemasNFe chosen the library still is not copied into the data folder's component folder.
TEST_F(PackageStepsTest, ARefusedDownloadEndsTheCheckWithoutRegistration) {
  context.choices.SchemasNFe = true;
  WriteFile(Path("capicom.dll"), "cap");
  installation.Reply("list", FakeReply::Json(R"([{"name":"b.dll","path":"libs/b.dll","file_size":1},
      {"name":"c.dll","path":"libs/nao-existe.dll","file_size":1}])"));
  Serve("libs/b.dll", [] {
    FakeReply r;
    r.body = "b";
    return r;
  }());
  // The first file was fetched, but the check failed.
  EXPECT_FALSE(files::CheckEssentialFiles(context, api));
  EXPECT_EQ(ReadFile(Path("b.dll")), "b");
  EXPECT_EQ(ui.lines.back(), "Falha na conexão com o servidor");
  EXPECT_FALSE(fs::exists(data.Path() + "Velmora/Quorvel/componentes/capicom.dll"));
}

// An empty list fails the check, but with SchemasNFSe chosen the three libraries are still copied
// under the data folder, each announced with its target path, and RegistrarCapicom then shows
// nothing.
TEST_F(PackageStepsTest, TheLibrariesAreCopiedButNothingClaimsARegistration) {
  context.choices.SchemasNFSe = true;
  WriteFile(Path("capicom.dll"), "cap");
  WriteFile(Path("msxml5.dll"), "xml");
  WriteFile(Path("msxml5r.dll"), "xmlr");
  installation.Reply("list", FakeReply::Json("[]"));
  EXPECT_FALSE(files::CheckEssentialFiles(context, api));
  const std::string folder = data.Path() + "Velmora/Quorvel/componentes/";
  EXPECT_EQ(ui.lines, (Strings{"O servidor não listou nenhum arquivo essencial",
                               "Copiando arquivo: " + folder + "capicom.dll",
                               "Copiando arquivo: " + folder + "msxml5.dll",
                               "Copiando arquivo: " + folder + "msxml5r.dll"}));
  EXPECT_EQ(ReadFile(folder + "msxml5r.dll"), "xmlr");
  ui.lines.clear();
  files::RegistrarCapicom(context);
  EXPECT_TRUE(ui.lines.empty());
}

}  // namespace
