/*
 * Checks the per-connection profile settings that config::Profiles reads and writes in an INI file
 * inside a temporary folder. Each test first writes the file. It then reads or sets values by
 * section name, either through named accessors or through generic Get and Set calls. The generic
 * calls take a row found with FindRow in the string, integer or boolean table. The fixture builds
 * the profiles object on the same path that Path returns, so the object reads exactly what
 * WriteFile put there.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "config/Profiles.h"

namespace {

using config::FindRow;
using config::kConexaoStrings;
using testsupport::ReadFile;
using testsupport::WriteFile;

class ConexaoTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir.Path() + "Quorvel.ini"; }

  testsupport::TempDir dir;
  // Declared after dir because members are initialized in declaration order, so the temporary
  // folder and its path exist before the profiles object is built on them.
  config::Profiles conexao{platform::FileSystem::Default(), dir.Path() + "Quorvel.ini"};
};

TEST_F(ConexaoTest, NamedPropertiesReadTheirKeysInTheProfileSection) {
  WriteFile(Path(),
            "[Sistema]\r\nServidor=errado\r\n"
            "[Loja]\r\n"
            "Servidor=192.168.0.10\r\nAlias=shop\r\nPorta=3307\r\n"
            "ControleServidor=192.168.0.11\r\nControleAlias=controle\r\nControlePorta=3308\r\n"
            "Log=1\r\nLibraryLocation=/usr/lib/libmariadb.so.3\r\n");
  // Each case pairs a label with a reader, and the label is streamed on failure so a mismatch
  // names the property. The lowercase section name in the first case shows that section lookup
  // ignores case. The wrong Servidor under Sistema shows that keys come only from the named
  // section. BancoDados reads the Alias key and ControleBancoDados reads ControleAlias.
  const struct {
    const char* name;
    std::function<std::string(config::Profiles&)> read;
    const char* expected;
  } cases[] = {
      {"Servidor", [](auto& c) { return c.Servidor("loja"); }, "192.168.0.10"},
      {"BancoDados", [](auto& c) { return c.BancoDados("Loja"); }, "shop"},
      {"Porta", [](auto& c) { return std::to_string(c.Porta("Loja")); }, "3307"},
      {"ControleServidor", [](auto& c) { return c.ControleServidor("Loja"); }, "192.168.0.11"},
      {"ControleBancoDados", [](auto& c) { return c.ControleBancoDados("Loja"); }, "controle"},
      {"ControlePorta", [](auto& c) { return std::to_string(c.ControlePorta("Loja")); }, "3308"},
      {"Log", [](auto& c) { return std::to_string(c.Log("Loja")); }, "1"},
      {"LibraryLocation", [](auto& c) { return c.LibraryLocation("Loja"); },
       "/usr/lib/libmariadb.so.3"},
      {"Porta of a profile without it", [](auto& c) { return std::to_string(c.Porta("Matriz")); },
       "0"},
      {"Servidor of a missing profile", [](auto& c) { return c.Servidor("Matriz"); }, ""},
  };
  // The last two cases show the fallbacks: a missing key in an existing section gives 0 for an
  // integer, and a missing section gives an empty string.
  for (const auto& c : cases)
    EXPECT_EQ(c.read(conexao), c.expected) << c.name;
}

TEST_F(ConexaoTest, EveryPropertyReadsItsDefaultFromAnEmptyProfile) {
  WriteFile(Path(), "[Loja]\r\n");
  const auto check = [&](const auto& rows) {
    for (const auto& row : rows)
      EXPECT_EQ(conexao.Get("Loja", row), row.Default) << row.Name;
  };
  check(kConexaoStrings);
  check(config::kConexaoIntegers);
  check(config::kConexaoBooleans);
  // Reading defaults must not write them, so the file stays byte for byte as written.
  EXPECT_EQ(ReadFile(Path()), "[Loja]\r\n");
}

TEST_F(ConexaoTest, SettersWriteIntoTheProfileAndLibraryLocationsHaveNone) {
  WriteFile(Path(), "[Sistema]\r\n[Loja]\r\n");
  // Setting into an existing section appends the key at its end. Setting into a missing section
  // appends a new section after a blank line. Booleans are stored as 1.
  conexao.Set("Loja", FindRow(kConexaoStrings, "ControleBancoDados"), "controle");
  conexao.Set("Nova", FindRow(config::kConexaoIntegers, "Porta"), 3306);
  conexao.Set("Nova", FindRow(config::kConexaoBooleans, "Controle"), true);
  // LibraryLocation has no setter: the call throws logic_error and writes nothing, as the expected
  // file shows.
  EXPECT_THROW(conexao.Set("Loja", FindRow(kConexaoStrings, "LibraryLocation"), "x"),
               std::logic_error);
  EXPECT_EQ(ReadFile(Path()),
            "[Sistema]\r\n[Loja]\r\nControleAlias=controle\r\n\r\n[Nova]\r\nPorta=3306\r\n"
            "Controle=1\r\n");
}

TEST_F(ConexaoTest, UserAndProtocolAreFixed) {
  // No file is written in this test, so these two values cannot come from a profile.
  EXPECT_EQ(conexao.Usuario("Loja"), "root");
  EXPECT_EQ(conexao.Protocolo("Loja"), "MariaDB-10");
}

TEST_F(ConexaoTest, PasswordIsTheBuiltInOneUnlessTheEnvironmentGivesAnother) {
  const struct {
    std::optional<std::string> variable;
    const char* expected;
  } cases[] = {
      {std::nullopt, "Qv#Velmora2019"},
      {"", "Qv#Velmora2019"},
      {"outra senha", "outra senha"},
  };
  // An unset variable and an empty one both fall back to the built-in password; only a nonempty
  // value replaces it. Each ScopedEnv lives for one iteration only.
  for (const auto& c : cases) {
    testsupport::ScopedEnv password("ATUALIZADOR_DB_PASSWORD", c.variable);
    EXPECT_EQ(conexao.Senha("Loja"), c.expected) << c.variable.value_or("(ausente)");
  }
}

}  // namespace
