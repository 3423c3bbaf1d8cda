/*
 * Tests Session::InitConfig, which opens the configuration from an installation folder holding the
 * INI file and sets up per-user settings under XDG_CONFIG_HOME. A failed call leaves Config null
 * and creates no settings folder. A successful call keeps one Config object for later calls and
 * creates per-user key folders named from a zero-padded user code. RecordingUi collects the
 * message boxes, so the tests can check what the user was told.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RecordingUi.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "config/Config.h"
#include "config/ConfigError.h"
#include "session/Session.h"

namespace {

using Box = testsupport::RecordingUi::Box;
using testsupport::ReadFile;
using testsupport::WriteFile;

// The exact text of the error box shown when the INI file is absent and the caller asked for
// messages.
constexpr const char* kMissingFile = "O Arquivo de configuração do sistema não foi encontrado";

// An installation folder and a user whose settings live in a temporary home.
class InitConfigTest : public ::testing::Test {
 protected:
  std::string IniPath() const { return install.Path() + "Quorvel.ini"; }
  std::string SettingsRoot() const { return home.Path() + "Velmora/Quorvel"; }

  testsupport::TempDir install;
  testsupport::TempDir home;
  // Declared after home so the settings root is pointed into the temporary home before session is
  // constructed.
  testsupport::ScopedEnv xdg{"XDG_CONFIG_HOME", home.Path()};
  testsupport::RecordingUi ui;
  session::Session session;
};

TEST_F(InitConfigTest, WithoutTheFileItFailsAndSaysSoOnlyWhenAsked) {
  // The boolean argument decides whether a missing file is reported: false fails silently, true
  // also shows one error box.
  EXPECT_FALSE(session.InitConfig(install.Path(), false, ui));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_FALSE(session.InitConfig(install.Path(), true, ui));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].kind, Box::Kind::Error);
  EXPECT_EQ(ui.boxes[0].text, kMissingFile);
  EXPECT_EQ(session.Config(), nullptr);
  // A failed open must leave no settings tree behind.
  EXPECT_FALSE(std::filesystem::exists(SettingsRoot()));
}

TEST_F(InitConfigTest, ALaterCallFindsTheFileOnceItIsThere) {
  ASSERT_FALSE(session.InitConfig(install.Path(), true, ui));
  WriteFile(IniPath(), "[Sistema]\r\n[Loja]\r\n");
  ASSERT_TRUE(session.InitConfig(install.Path(), true, ui));
  ASSERT_NE(session.Config(), nullptr);
  EXPECT_TRUE(session.Config()->IsActive());
  EXPECT_EQ(session.Config()->Path(), install.Path());
  EXPECT_EQ(session.Config()->Sistema().ConnectionNameList(), std::vector<std::string>{"Loja"});

  // A repeated call after a success keeps the same Config object rather than building another.
  const config::Config* first = session.Config();
  EXPECT_TRUE(session.InitConfig(install.Path(), true, ui));
  EXPECT_EQ(session.Config(), first);
}

TEST_F(InitConfigTest, OpeningCreatesTheUserKeys) {
  WriteFile(IniPath(), "[Sistema]\r\n");
  ASSERT_TRUE(session.InitConfig(install.Path(), false, ui));
  // With no stored user code the user number is 1. Keys use backslash separators while the folders
  // on disk use slashes.
  EXPECT_TRUE(std::filesystem::is_directory(SettingsRoot() + "/Usuario0001/Pesquisa"));
  EXPECT_EQ(session.Config()->Empresa().Key(), "Usuario0001");
  EXPECT_EQ(session.Config()->Pesquisa().Key(), "Usuario0001\\Pesquisa");
}

TEST_F(InitConfigTest, StoredUserCodeNamesThePerUserKey) {
  WriteFile(IniPath(), "[Sistema]\r\n");
  const struct {
    const char* stored;
    const char* key;
  } cases[] = {
      {"1", "Usuario0001"},
      {"12345", "Usuario1234"},
      {"7", "Usuario0007"},
      {"-5", "Usuario00-5"},
  };
  for (const auto& c : cases) {
    // Stores the code under Conexao\UsuarioCodigo at the settings root before each fresh session
    // reads it.
    config::UserSettingsStore(platform::FileSystem::Default(), SettingsRoot())
        .WriteValue("Conexao", "UsuarioCodigo", c.stored);
    // A new Session per case makes InitConfig read the stored code again instead of reusing an
    // existing Config.
    session::Session fresh;
    ASSERT_TRUE(fresh.InitConfig(install.Path(), false, ui));
    EXPECT_EQ(fresh.Config()->Empresa().Key(), c.key) << c.stored;
    EXPECT_TRUE(std::filesystem::is_directory(SettingsRoot() + "/" + c.key + "/Pesquisa"))
        << c.stored;
  }
}

TEST_F(InitConfigTest, ReiniciaEmpresaOpensTheKeysOfAnotherUser) {
  WriteFile(IniPath(), "[Sistema]\r\n");
  ASSERT_TRUE(session.InitConfig(install.Path(), false, ui));
  // Switching to user 42 moves both the company and search keys to Usuario0042 and creates its
  // folders.
  session.Config()->ReiniciaEmpresa(42);
  EXPECT_EQ(session.Config()->Empresa().Key(), "Usuario0042");
  EXPECT_EQ(session.Config()->Pesquisa().Key(), "Usuario0042\\Pesquisa");
  EXPECT_TRUE(std::filesystem::is_directory(SettingsRoot() + "/Usuario0042/Pesquisa"));
}

TEST_F(InitConfigTest, SettingsThatCannotBeCreatedRaiseAClearErrorAndLeaveNoConfig) {
  WriteFile(IniPath(), "[Sistema]\r\n");
  WriteFile(home.Path() + "arquivo", "");
  // XDG_CONFIG_HOME now lies below a plain file, so the settings folder cannot be created. This
  // inner ScopedEnv overrides the fixture's one.
  testsupport::ScopedEnv blocked("XDG_CONFIG_HOME", home.Path() + "arquivo/config");
  // Here InitConfig throws ConfigError instead of returning false, and the message must name the
  // folder it tried to create.
  try {
    session.InitConfig(install.Path(), false, ui);
    ADD_FAILURE() << "settings below a file";
  } catch (const config::ConfigError& e) {
    EXPECT_NE(std::string(e.what()).find(home.Path() + "arquivo/config/Velmora/Quorvel"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(session.Config(), nullptr);
}

TEST_F(InitConfigTest, AccessorsShareTheFileAndTheUserSettings) {
  WriteFile(IniPath(), "[Sistema]\r\n");
  ASSERT_TRUE(session.InitConfig(install.Path(), false, ui));
  config::Config& cfg = *session.Config();
  // Setting into the new Matriz profile appends its section. Reading ServerRegistro then writes
  // the default Server into Sistema, which is why the file holds both.
  cfg.Conexao().Set("Matriz", config::FindRow(config::kConexaoStrings, "Servidor"), "bd2");
  EXPECT_TRUE(cfg.Sistema().FindConnection("matriz"));
  EXPECT_EQ(cfg.Sistema().ServerRegistro(), config::kApiBaseUrlDefault);
  EXPECT_EQ(ReadFile(IniPath()), "[Sistema]\r\nServer=" + std::string(config::kApiBaseUrlDefault) +
                                     "\r\n\r\n[Matriz]\r\nServidor=bd2\r\n");

  // The selected connection lives in the user settings, so a later session on the same home reads
  // it back.
  cfg.Usuario().SetConexaoSelecionada("Matriz");
  session::Session later;
  ASSERT_TRUE(later.InitConfig(install.Path(), false, ui));
  EXPECT_EQ(later.Config()->Usuario().ConexaoSelecionada(), "Matriz");
}

}  // namespace
