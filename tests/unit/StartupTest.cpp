/*
 * Runs app::Startup on a temporary installation folder and a temporary settings folder, with a
 * recording interface that keeps lines, clears, boxes, percents and event rounds. The tests cover
 * switch lines, check-box states taken from the folder's contents, the profile list from the
 * configuration file, the remembered profile, the database box and two failures. config::Config
 * and the update log are static, so the fixture resets them after each test and the loops reset
 * Config after each case.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "RecordingUi.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "app/ProfileList.h"
#include "app/RunContext.h"
#include "app/Startup.h"
#include "config/CustomConfig.h"
#include "log/LogQuorvel.h"
#include "platform/ProcessRunner.h"

namespace {

using testsupport::WriteFile;
using Strings = std::vector<std::string>;
using Box = testsupport::RecordingUi::Box;

// The three sections that carry Servidor become the profiles, in file order; the first section has
// none. The Matriz and Filial servers differ in letter case, and Filial adds a port.
constexpr const char* kIni =
    "[Sistema]\r\n"
    "[Loja]\r\nServidor=127.0.0.1\r\n"
    "[Matriz]\r\nServidor=BD2.Velmora.com.br\r\n"
    "[Filial]\r\nServidor=bd2.velmora.com.br:3306\r\n";

// A start-up of the window on a temporary installation with its own user settings.
class StartupTest : public ::testing::Test {
 protected:
  // A start with /LOG turns the update log on, and a later test expects it off.
  ~StartupTest() override {
    config::Config.reset();
    logging::TLogQuorvel::FechaLogAtualizacao();
    logging::TLogQuorvel::SetLogAtualizacaoAtivo(false);
  }

  // Run reads the first argument as the program path and only the rest as switches.
  bool Start(const Strings& extraArguments = {}) {
    Strings arguments{"/opt/quorvel/atualizador"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    return app::Startup(context, profiles).Run(arguments);
  }
  // Dropping Config after saving makes Run load the selection from disk.
  void Remember(const std::string& profile) {
    ASSERT_TRUE(config::InitConfig(install.Path(), false, ui));
    config::Config->Usuario().SetConexaoSelecionada(profile);
    config::Config.reset();
  }

  // Members are built in declaration order, so the folders and the environment variable are set
  // before the context, and the context exists before the profile list that uses it.
  testsupport::TempDir install;
  testsupport::TempDir home;
  testsupport::ScopedEnv xdg{"XDG_CONFIG_HOME", home.Path()};
  testsupport::RecordingUi ui;
  app::RunContext context{ui, install.Path(), platform::ProcessRunner::Default()};
  app::ProfileList profiles{context};
};

// The list is cleared once, the switch lines follow in argument order, and a one-blank line ends
// them. "-Ib" in mixed case still matches.
TEST_F(StartupTest, ClearsTheListThenSwitchLinesThenTheBlankLine) {
  WriteFile(install.Path() + "Quorvel.ini", kIni);
  ui.lines = {"old line"};
  ASSERT_TRUE(Start({"/LOG", "-Ib", "-p", "-iu", "-db"}));
  EXPECT_EQ(ui.clears, 1);
  EXPECT_EQ(ui.lines, (Strings{"* Salvando LOG *", "* Ignorando Backup *",
                               "* Apenas personalização *", "* Ignorar usuário conectado *",
                               "* Ignorando bloqueio atualização DB *", " "}));
  EXPECT_TRUE(context.switches.FIgnorarBackup);
  EXPECT_TRUE(context.switches.FPersonalizacao);
  EXPECT_TRUE(context.switches.FIgnorarUsuario);
  EXPECT_TRUE(context.switches.FIgnoraServerRemoto);
  EXPECT_TRUE(logging::TLogQuorvel::LogAtualizacaoAtivo());
}

TEST_F(StartupTest, OnlyTheProgramPathExaminesNothing) {
  WriteFile(install.Path() + "Quorvel.ini", kIni);
  ASSERT_TRUE(Start());
  EXPECT_EQ(ui.lines, (Strings{" "}));
  EXPECT_FALSE(logging::TLogQuorvel::LogAtualizacaoAtivo());
}

// Run still returns true after the error box. The nfe folder shows that the check boxes were still
// set.
TEST_F(StartupTest, MissingConfigurationShowsTheErrorAndLeavesTheListEmpty) {
  std::filesystem::create_directory(install.Path() + "nfe");
  ASSERT_TRUE(Start());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].kind, Box::Kind::Error);
  EXPECT_EQ(ui.boxes[0].text, "O Arquivo de configuração do sistema não foi encontrado");
  EXPECT_TRUE(profiles.Items().empty());
  EXPECT_EQ(profiles.Conexao(), "");
  // The check boxes are still set up.
  EXPECT_TRUE(context.choices.SchemasNFe);
}

// Each case uses its own folder, interface and context. Program is always ticked and database
// never; PDV follows Caixa.exe, and each schema box follows its folder.
TEST_F(StartupTest, CheckBoxStartStatesFollowTheInstallationFolder) {
  const struct {
    bool caixa, nfeFolder, nfseFolder;
  } cases[] = {{false, false, false}, {true, false, true}, {false, true, false}, {true, true, true}};
  for (const auto& c : cases) {
    testsupport::TempDir folder;
    WriteFile(folder.Path() + "Quorvel.ini", kIni);
    if (c.caixa) WriteFile(folder.Path() + "Caixa.exe", "x");
    if (c.nfeFolder) std::filesystem::create_directory(folder.Path() + "nfe");
    if (c.nfseFolder) std::filesystem::create_directory(folder.Path() + "nfse");
    testsupport::RecordingUi localUi;
    app::RunContext localContext{localUi, folder.Path(), platform::ProcessRunner::Default()};
    app::ProfileList localProfiles{localContext};
    ASSERT_TRUE(app::Startup(localContext, localProfiles).Run({"prog"}));
    EXPECT_FALSE(localContext.choices.AtualizaBancoDados);
    EXPECT_TRUE(localContext.choices.AtualizaPrograma);
    EXPECT_EQ(localContext.choices.AtualizaPDV, c.caixa);
    EXPECT_EQ(localContext.choices.SchemasNFe, c.nfeFolder);
    EXPECT_EQ(localContext.choices.SchemasNFSe, c.nfseFolder);
    config::Config.reset();
  }
}

// A file of that name does not count; only a folder ticks the box.
TEST_F(StartupTest, AFileNamedLikeASchemaFolderDoesNotTickItsBox) {
  WriteFile(install.Path() + "Quorvel.ini", kIni);
  WriteFile(install.Path() + "nfe", "");
  ASSERT_TRUE(Start());
  EXPECT_FALSE(context.choices.SchemasNFe);
}

// The name matches in any case, but the list and the text keep the file's spelling.
TEST_F(StartupTest, SelectsTheRememberedProfileWhateverItsCase) {
  WriteFile(install.Path() + "Quorvel.ini", kIni);
  Remember("LOJA");
  ASSERT_TRUE(Start());
  EXPECT_EQ(profiles.Items(), (Strings{"Loja", "Matriz", "Filial"}));
  EXPECT_EQ(profiles.Text(), "Loja");
  EXPECT_EQ(profiles.Conexao(), "Loja");
  EXPECT_TRUE(profiles.DatabaseBoxEnabled());
}

TEST_F(StartupTest, ARememberedProfileThatIsGoneSelectsNothing) {
  WriteFile(install.Path() + "Quorvel.ini", kIni);
  Remember("Antiga");
  ASSERT_TRUE(Start());
  EXPECT_EQ(profiles.Text(), "");
  EXPECT_EQ(profiles.Conexao(), "");
}

TEST_F(StartupTest, CentralServerDisablesTheDatabaseBoxUnlessDb) {
  WriteFile(install.Path() + "Quorvel.ini", kIni);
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
  for (const auto& c : cases) {
    Remember(c.profile);
    testsupport::RecordingUi localUi;
    app::RunContext localContext{localUi, install.Path(), platform::ProcessRunner::Default()};
    app::ProfileList localProfiles{localContext};
    Strings arguments{"prog"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    ASSERT_TRUE(app::Startup(localContext, localProfiles).Run(arguments));
    EXPECT_EQ(localProfiles.DatabaseBoxEnabled(), c.enabled) << c.profile;
    config::Config.reset();
  }
}

// A name that is not a profile clears Conexao at once, and Exit blanks the text without changing
// the saved selection. A valid name typed in another case is kept and saved as typed.
TEST_F(StartupTest, TypedNameThatIsNoProfileIsClearedWhenLeaving) {
  WriteFile(install.Path() + "Quorvel.ini", kIni);
  Remember("Matriz");
  ASSERT_TRUE(Start());
  ASSERT_FALSE(profiles.DatabaseBoxEnabled());
  profiles.ValueChanged("Outra");
  EXPECT_EQ(profiles.Conexao(), "");
  // The box keeps the state of the last valid profile.
  EXPECT_FALSE(profiles.DatabaseBoxEnabled());
  profiles.Exit();
  EXPECT_EQ(profiles.Text(), "");
  EXPECT_EQ(config::Config->Usuario().ConexaoSelecionada(), "Matriz");

  profiles.ValueChanged("loja");
  EXPECT_EQ(profiles.Conexao(), "loja");
  EXPECT_TRUE(profiles.DatabaseBoxEnabled());
  profiles.Exit();
  EXPECT_EQ(config::Config->Usuario().ConexaoSelecionada(), "loja");
}

// A file where the settings folder belongs makes Run return false, with one box naming that folder
// and no profiles listed.
TEST_F(StartupTest, SettingsFolderThatCannotBeCreatedEndsTheStartupWithAMessage) {
  WriteFile(install.Path() + "Quorvel.ini", kIni);
  WriteFile(home.Path() + "Velmora", "a file where the folder should be");
  EXPECT_FALSE(Start());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].kind, Box::Kind::Error);
  EXPECT_NE(ui.boxes[0].text.find("Velmora"), std::string::npos) << ui.boxes[0].text;
  EXPECT_TRUE(profiles.Items().empty());
}

// Only "{c}" or "{C}" on its own clears, so "{C} " with a trailing blank and the empty string are
// both lines. The six event rounds come one per call: two lines, two clears, one line and one
// percent.
TEST(RunContextStatus, MarkerClearsAnyOtherTextIsALine) {
  testsupport::TempDir dir;
  testsupport::RecordingUi ui;
  app::RunContext context{ui, dir.Path(), platform::ProcessRunner::Default()};
  context.Status("a");
  context.Status("");
  EXPECT_EQ(ui.lines, (Strings{"a", ""}));
  context.Status("{c}");
  EXPECT_TRUE(ui.lines.empty());
  context.Status("{C}");
  EXPECT_EQ(ui.clears, 2);
  context.Status("{C} ");
  EXPECT_EQ(ui.lines, (Strings{"{C} "}));
  context.SetPercentParcial(40);
  EXPECT_EQ(context.PercentParcial(), 40);
  EXPECT_EQ(ui.percents, (std::vector<int>{40}));
  // Every line and every percent lets the interface process what is pending.
  EXPECT_EQ(ui.eventRounds, 6);
}

}  // namespace
