/*
 * Integration tests of the window's start-up, run on a test installation folder against a fake
 * update server. The StartedInstallation base supplies the installation, the recording UI, the
 * session, the run context and the profile list, and Start runs the start-up with the given
 * arguments. Each test first arranges files, profiles or server replies and then starts once. It
 * then checks the lines and message boxes the UI recorded, the switches and check-box choices left
 * in the context, the profile list and the request paths the server saw. Remember has to run
 * before Start, because Start reads the remembered profile.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "RecordingUi.h"
#include "RunLines.h"
#include "StartedInstallation.h"
#include "TestInstallation.h"
#include "api/UpdateServerClient.h"
#include "app/ProfileList.h"
#include "app/Startup.h"
#include "config/Config.h"
#include "files/SelfUpdate.h"

namespace {

using testsupport::Concat;
using testsupport::FakeReply;
using testsupport::kServerLines;
using testsupport::WriteFile;
using Strings = std::vector<std::string>;
using Box = testsupport::RecordingUi::Box;

// The window's start-up on a test installation.
class StartupTest : public ::testing::Test, protected testsupport::StartedInstallation {
 protected:
  // Writes the remembered profile through a second session that opens the same installation
  // folder, so the next Start finds it in the stored user settings, as a fresh run of the program
  // would.
  void Remember(const std::string& profile) {
    session::Session other;
    ASSERT_TRUE(other.InitConfig(installation.Path(), false, ui));
    other.Config()->Usuario().SetConexaoSelecionada(profile);
  }
};

// The UI's earlier line must be gone, with exactly one clear, before the switch lines, the blank
// separator and the server lines appear; the switch lines come in the order the arguments are
// given here.
TEST_F(StartupTest, ClearsTheListThenSwitchLinesThenTheServerLines) {
  ui.lines = {"old line"};
  ASSERT_TRUE(Start({"/LOG", "-Ib", "-p", "-iu", "-db"}));
  EXPECT_EQ(ui.clears, 1);
  EXPECT_EQ(ui.lines,
            Concat({"* Salvando LOG *", "* Ignorando Backup *", "* Apenas personalização *",
                    "* Ignorar usuário conectado *", "* Ignorando bloqueio atualização DB *", " "},
                   kServerLines));
  // Each of -Ib, -p, -iu and -db sets its own switch, while /LOG has no switch field and instead
  // turns on the update log, checked last.
  EXPECT_TRUE(context.switches.ignoreBackup);
  EXPECT_TRUE(context.switches.personalizationOnly);
  EXPECT_TRUE(context.switches.ignoreOtherStations);
  EXPECT_TRUE(context.switches.ignoreCentralServer);
  EXPECT_TRUE(session.Log().LogAtualizacaoAtivo());
  // The self-update check, then the newest version; nothing else.
  EXPECT_EQ(RequestedPaths(), (Strings{"/api/V1/versaoatualizador", "/api/V1/update/maxversao"}));
}

// A second server answers the newest-version request only after the .ini has been rewritten to
// name it, so getting its version shows that the address is read from the file when the request is
// made, not kept from Start.
TEST_F(StartupTest, TheServerAddressIsReadFromTheFileAtEveryRequest) {
  ASSERT_TRUE(Start());
  testsupport::FakeUpdateServer other;
  other.Reply("/api/V1/update/maxversao", FakeReply::Json(R"({"versao":"9.8.7.6"})"));
  WriteFile(installation.Path() + "Quorvel.ini",
            "[Sistema]\r\nServer=" + other.ApiBase() + "\r\n[Loja]\r\n");
  EXPECT_EQ(session.ApiQuorvel()->maxVersao(), "9.8.7.6");
}

// With only the program path as argument no switch line is written, only the blank separator and
// the server lines, and the update log stays off.
TEST_F(StartupTest, OnlyTheProgramPathExaminesNothing) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(ui.lines, Concat({" "}, kServerLines));
  EXPECT_FALSE(session.Log().LogAtualizacaoAtivo());
}

// Three start-up files are removed but only two get a reply. The fetches must still be made in the
// order .ini, libeay32.dll, ssleay32.dll, and a failed fetch only adds an error line without
// stopping the next fetch or the start-up.
TEST_F(StartupTest, MissingStartupFilesAreFetchedInOrder) {
  std::filesystem::remove(installation.Path() + "Quorvel.ini");
  std::filesystem::remove(installation.Path() + "libeay32.dll");
  std::filesystem::remove(installation.Path() + "ssleay32.dll");
  const std::string ini =
      "[Sistema]\r\nServer=" + installation.Server().ApiBase() + "\r\n[Loja]\r\n";
  installation.Server().Reply("/desktop/Quorvel.ini", [&] {
    FakeReply r;
    r.body = ini;
    r.contentType = "text/plain";
    return r;
  }());
  installation.Server().Reply("/desktop/ssleay32.dll", [] {
    FakeReply r;
    // The length 4 is given so the embedded zero byte is kept; the file written must match these
    // bytes exactly.
    r.body = std::string("MZ\0\1", 4);
    r.contentType = "application/octet-stream";
    return r;
  }());
  ASSERT_TRUE(Start());
  EXPECT_EQ(ui.lines, Concat({" ", "Erro ao baixar o arquivo libeay32.dll"}, kServerLines));
  const Strings requested = RequestedPaths();
  ASSERT_GE(requested.size(), 3u);
  EXPECT_EQ(Strings(requested.begin(), requested.begin() + 3),
            (Strings{"/desktop/Quorvel.ini", "/desktop/libeay32.dll", "/desktop/ssleay32.dll"}));
  EXPECT_EQ(testsupport::ReadFile(installation.Path() + "Quorvel.ini"), ini);
  EXPECT_EQ(testsupport::ReadFile(installation.Path() + "ssleay32.dll"), std::string("MZ\0\1", 4));
  EXPECT_FALSE(std::filesystem::exists(installation.Path() + "libeay32.dll"));
  // The served .ini has [Sistema] and one other section, and only the other section becomes a
  // profile.
  EXPECT_EQ(profiles.Items(), (Strings{"Loja"}));
}

TEST_F(StartupTest, PresentStartupFilesAreNotFetched) {
  // The test installation already holds every start-up file, so no path under /desktop/ may be
  // requested.
  ASSERT_TRUE(Start());
  for (const std::string& path : RequestedPaths())
    EXPECT_EQ(path.find("/desktop/"), std::string::npos);
}

// Without the .ini the start-up still returns true. It writes the download error line and no
// server lines, shows one error box and leaves the profile list empty.
TEST_F(StartupTest, MissingConfigurationShowsTheErrorAndLeavesTheListEmpty) {
  std::filesystem::remove(installation.Path() + "Quorvel.ini");
  std::filesystem::create_directory(installation.Path() + "nfe");
  ASSERT_TRUE(Start());
  EXPECT_EQ(ui.lines, (Strings{" ", "Erro ao baixar o arquivo de configurações"}));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].kind, Box::Kind::Error);
  EXPECT_EQ(ui.boxes[0].text, "O Arquivo de configuração do sistema não foi encontrado");
  EXPECT_TRUE(profiles.Items().empty());
  EXPECT_EQ(profiles.Conexao(), "");
  // The check boxes are still set up.
  EXPECT_TRUE(context.choices.SchemasNFe);
}

TEST_F(StartupTest, UnreachableServerIsReportedAndTheVersionStaysEmpty) {
  // Nothing listens on port 1 of the loopback address, so the connection is refused.
  WriteFile(installation.Path() + "Quorvel.ini",
            "[Sistema]\r\nServer=http://127.0.0.1:1/api/V1/\r\n[Loja]\r\n");
  ASSERT_TRUE(Start());
  ASSERT_EQ(ui.lines.size(), 4u);
  // The client's message begins with the connection-error text and goes on with the transport's
  // reason, so only its start is compared; after it the start-up still reports it is connected and
  // shows an empty version.
  EXPECT_EQ(ui.lines[1].rfind("Erro de conexão no servidor\r\n", 0), 0u) << ui.lines[1];
  EXPECT_EQ(ui.lines[2], "Conectado ao servidor de atualização...");
  EXPECT_EQ(ui.lines[3], "Versão disponível para download: ");
}

TEST_F(StartupTest, AnUnreadableServerReplyEndsTheStartupWithItsError) {
  // A body that is not JSON makes the client raise. Start then returns false and shows one error
  // box whose text names the endpoint.
  installation.Reply("update/maxversao", FakeReply::Json("<html>"));
  EXPECT_FALSE(Start());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].kind, Box::Kind::Error);
  EXPECT_NE(ui.boxes[0].text.find("update/maxversao"), std::string::npos);
}

TEST_F(StartupTest, CheckBoxStartStatesFollowTheInstallationFolder) {
  const struct {
    bool caixa, nfeFolder, nfseFolder;
  } cases[] = {
      {false, false, false}, {true, false, true}, {false, true, false}, {true, true, true}};
  for (const auto& c : cases) {
    // Each case gets its own StartedInstallation, so files made for one case cannot reach the
    // next.
    testsupport::StartedInstallation local;
    const std::string& path = local.installation.Path();
    if (c.caixa) WriteFile(path + "Caixa.exe", "x");
    if (c.nfeFolder) std::filesystem::create_directory(path + "nfe");
    if (c.nfseFolder) std::filesystem::create_directory(path + "nfse");
    ASSERT_TRUE(local.Start());
    // Database update always starts off and program update always on. The PDV box follows
    // Caixa.exe, and the schema boxes follow the nfe and nfse folders.
    EXPECT_FALSE(local.context.choices.AtualizaBancoDados);
    EXPECT_TRUE(local.context.choices.AtualizaPrograma);
    EXPECT_EQ(local.context.choices.AtualizaPDV, c.caixa);
    EXPECT_EQ(local.context.choices.SchemasNFe, c.nfeFolder);
    EXPECT_EQ(local.context.choices.SchemasNFSe, c.nfseFolder);
  }
}

TEST_F(StartupTest, AFileNamedLikeASchemaFolderDoesNotTickItsBox) {
  // Only a directory ticks the box: a plain file with the folder's name leaves SchemasNFe off.
  WriteFile(installation.Path() + "nfe", "");
  ASSERT_TRUE(Start());
  EXPECT_FALSE(context.choices.SchemasNFe);
}

TEST_F(StartupTest, SelectsTheRememberedProfileWhateverItsCase) {
  // "LOJA" must match the section "Loja" whatever the case, and the box shows the section's own
  // spelling; the items keep the order of the installation's sections.
  Remember("LOJA");
  ASSERT_TRUE(Start());
  EXPECT_EQ(profiles.Items(), (Strings{"Loja", "Matriz", "Filial"}));
  EXPECT_EQ(profiles.Text(), "Loja");
  EXPECT_EQ(profiles.Conexao(), "Loja");
  EXPECT_TRUE(profiles.DatabaseBoxEnabled());
}

TEST_F(StartupTest, ARememberedProfileThatIsGoneSelectsNothing) {
  // A remembered name with no matching section selects nothing and leaves the connection empty;
  // the start-up still succeeds.
  Remember("Antiga");
  ASSERT_TRUE(Start());
  EXPECT_EQ(profiles.Text(), "");
  EXPECT_EQ(profiles.Conexao(), "");
}

TEST_F(StartupTest, CentralServerDisablesTheDatabaseBoxUnlessDb) {
  const struct {
    const char* profile;
    Strings arguments;
    bool enabled;
  } cases[] = {
      {"Matriz", {}, false},
      {"Matriz", {"-db"}, true},
      {"Filial", {}, true},  // a port after the name does not match
      {"Loja", {}, true},
  };
  // Each case starts the installation again with a fresh session, UI, context and profile list.
  // Matriz without -db is the only case that leaves the database box disabled.
  for (const auto& c : cases) {
    Remember(c.profile);
    // Another start of the same installation, as the program started again.
    session::Session again;
    testsupport::RecordingUi againUi;
    session::RunContext againContext{again, againUi, installation.Path()};
    app::ProfileList againProfiles{againContext};
    ASSERT_TRUE(
        app::Startup(againContext, againProfiles, replacement).Run(Concat({"prog"}, c.arguments)));
    EXPECT_EQ(againProfiles.DatabaseBoxEnabled(), c.enabled) << c.profile;
  }
}

TEST_F(StartupTest, TypedNameThatIsNoProfileIsClearedWhenLeaving) {
  // Matriz disables the box, which sets up the check below that an invalid name keeps it disabled.
  Remember("Matriz");
  ASSERT_TRUE(Start());
  ASSERT_FALSE(profiles.DatabaseBoxEnabled());
  // A typed name that is no profile empties the connection at once.
  profiles.ValueChanged("Outra");
  EXPECT_EQ(profiles.Conexao(), "");
  // The box keeps the state of the last valid profile.
  EXPECT_FALSE(profiles.DatabaseBoxEnabled());
  // Leaving the box clears the invalid text, and the stored choice keeps the last valid profile.
  profiles.Exit();
  EXPECT_EQ(profiles.Text(), "");
  EXPECT_EQ(session.Config()->Usuario().ConexaoSelecionada(), "Matriz");

  // A name matching a profile in another case is kept as typed, enables the box and is stored when
  // leaving.
  profiles.ValueChanged("loja");
  EXPECT_EQ(profiles.Conexao(), "loja");
  EXPECT_TRUE(profiles.DatabaseBoxEnabled());
  profiles.Exit();
  EXPECT_EQ(session.Config()->Usuario().ConexaoSelecionada(), "loja");
}

TEST_F(StartupTest, SettingsFolderThatCannotBeCreatedEndsTheStartupWithAMessage) {
  // A file put where the settings folder must be created makes the creation fail. Start then
  // returns false with one error box naming the folder, and the profile list is never filled.
  WriteFile(installation.SettingsHome() + "Velmora", "a file where the folder should be");
  EXPECT_FALSE(Start());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].kind, Box::Kind::Error);
  EXPECT_NE(ui.boxes[0].text.find("Velmora"), std::string::npos) << ui.boxes[0].text;
  EXPECT_TRUE(profiles.Items().empty());
}

}  // namespace
