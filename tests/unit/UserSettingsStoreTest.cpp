/*
 * Tests for the store that keeps per-user settings as a tree of folders below a root, with one
 * `.values` file of `name=value` lines in each key folder. The tests cover how backslash-separated
 * key names map to nested folders and how permissions are tightened on write. They also cover
 * case-insensitive lookup, escaping of any text, refusal of keys that leave the root, and errors
 * that name what failed. The last two tests drive the typed accessors `UserSettings`,
 * `CompanySettings` and `SearchSettings`, which read and write through the same store.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "config/ConfigError.h"
#include "config/EmpresaAccessors.h"
#include "config/UserSettings.h"
#include "config/UserSettingsStore.h"

namespace {

using config::UserSettingsStore;
using testsupport::ReadFile;
using testsupport::WriteFile;

class UserSettingsStoreTest : public ::testing::Test {
 protected:
  // `home.Path()` ends in a separator, so the root is joined without a slash; it must match the
  // root the fixture's store is given.
  std::string Root() const { return home.Path() + "Velmora/Quorvel"; }

  // Keeps only the permission bits so the result compares directly with an octal mode; a missing
  // path gives `nullopt`, which never equals a mode.
  static std::optional<mode_t> ModeOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return st.st_mode & 07777;
  }

  testsupport::TempDir home;
  // Declared after `home`, so the temporary folder exists before the store is built. The store is
  // built lazily: no folder appears until a write, as the missing-key test checks.
  UserSettingsStore store{platform::FileSystem::Default(), home.Path() + "Velmora/Quorvel"};
};

TEST_F(UserSettingsStoreTest, WritingCreatesPrivateFoldersAndAPrivateValuesFile) {
  // The backslash splits the key into nested folders. Every folder the write creates, even
  // `Velmora` above the root, must end up owner-only.
  store.WriteValue("Usuario0001\\Pesquisa", "Column", "codigo");
  const std::vector<std::string> folders = {
      home.Path() + "Velmora", Root(), Root() + "/Usuario0001", Root() + "/Usuario0001/Pesquisa"};
  for (const std::string& folder : folders) {
    EXPECT_EQ(ModeOf(folder), 0700u) << folder;
  }
  EXPECT_EQ(ModeOf(Root() + "/Usuario0001/Pesquisa/.values"), 0600u);
  EXPECT_EQ(store.ReadValue("Usuario0001\\Pesquisa", "Column"), "codigo");
}

TEST_F(UserSettingsStoreTest, AValuesFileOpenToOthersIsMadePrivateByTheNextWrite) {
  store.WriteValue("Conexao", "UsuarioSenha", "x");
  const std::string file = Root() + "/Conexao/.values";
  // Loosens the file to group/other readable; the next write must tighten it back rather than keep
  // whatever mode it finds.
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  store.WriteValue("Conexao", "UsuarioSenha", "y");
  EXPECT_EQ(ModeOf(file), 0600u);
}

TEST_F(UserSettingsStoreTest, KeysAndValueNamesAreFoundWithoutRegardToCase) {
  // A folder already spelled in lowercase must be reused by a key spelled differently, not
  // duplicated beside it.
  std::filesystem::create_directories(Root() + "/usuario0001");
  store.WriteValue("USUARIO0001\\Pesquisa", "SortOrder", "2");
  EXPECT_FALSE(std::filesystem::exists(Root() + "/USUARIO0001"));
  EXPECT_TRUE(std::filesystem::exists(Root() + "/usuario0001/Pesquisa/.values"));
  EXPECT_EQ(store.ReadValue("Usuario0001\\PESQUISA", "sortorder"), "2");

  // Rewriting a name in another case replaces the line in place and keeps the spelling first
  // stored, so the file holds one `SortOrder` line.
  store.WriteValue("usuario0001\\pesquisa", "SORTORDER", "3");
  EXPECT_EQ(store.ReadValue("Usuario0001\\Pesquisa", "SortOrder"), "3");
  EXPECT_EQ(ReadFile(Root() + "/usuario0001/Pesquisa/.values"), "SortOrder=3\n");
}

// Newlines, `=`, trailing backslashes and literal `\n` must survive the line-based `name=value`
// file, so the store has to escape them on write and undo it on read.
TEST_F(UserSettingsStoreTest, AnyTextRoundTripsAsNameAndValue) {
  const struct {
    const char* name;
    const char* value;
  } cases[] = {
      {"Linhas", "primeira\nsegunda\r\nterceira"},
      {"Pasta", "C:\\Quorvel\\"},
      {"Igual", "a=b=c"},
      {"Vazio", ""},
      {"Acentos", "ação çé"},
      {"Barra\\n", "\\n literal"},
      {"nome=com igual", "v"},
      {"Fim", "termina com barra\\"},
  };
  for (const auto& c : cases)
    store.WriteValue("Conexao", c.name, c.value);
  for (const auto& c : cases)
    EXPECT_EQ(store.ReadValue("Conexao", c.name), c.value) << c.name;
}

// A read of an absent key must not create the root as a side effect.
TEST_F(UserSettingsStoreTest, ReadsOfMissingKeysOrValuesGiveNothingAndCreateNothing) {
  EXPECT_EQ(store.ReadValue("Conexao", "ConexaoSelecionada"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(Root()));
  store.WriteValue("Conexao", "UsuarioCodigo", "7");
  EXPECT_EQ(store.ReadValue("Conexao", "ConexaoSelecionada"), std::nullopt);
  EXPECT_EQ(store.ReadValue("Outra", "UsuarioCodigo"), std::nullopt);
  // A subkey below an existing key is a separate folder and inherits nothing from its parent.
  EXPECT_EQ(store.ReadValue("Conexao\\Sub", "UsuarioCodigo"), std::nullopt);
}

// A `..` segment is refused on write with an error and on read with plain absence, and nothing is
// created outside the root.
TEST_F(UserSettingsStoreTest, KeyNamesThatWouldLeaveTheStoreAreRefused) {
  EXPECT_THROW(store.WriteValue("..\\fora", "x", "1"), config::ConfigError);
  EXPECT_EQ(store.ReadValue("..", "x"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(home.Path() + "Velmora/fora"));
}

TEST_F(UserSettingsStoreTest, RootThatCannotBeCreatedRaisesNamingIt) {
  // A regular file in place of a folder makes every directory creation below it fail.
  WriteFile(home.Path() + "arquivo", "não é uma pasta");
  const std::string root = home.Path() + "arquivo/Velmora/Quorvel";
  UserSettingsStore blocked(platform::FileSystem::Default(), root);
  try {
    blocked.WriteValue("Conexao", "ConexaoSelecionada", "Loja");
    ADD_FAILURE() << "created a key below a file";
  } catch (const config::ConfigError& e) {
    const std::string message = e.what();
    // The message has to name both the root and the key, so the user can tell which path could not
    // be made.
    EXPECT_NE(message.find(root), std::string::npos) << message;
    EXPECT_NE(message.find("Conexao"), std::string::npos) << message;
  }
  // An empty key names the root itself and is still refused when the root cannot be created.
  EXPECT_THROW(blocked.CreateKey(""), config::ConfigError);
}

TEST_F(UserSettingsStoreTest, ValueThatCannotBeWrittenRaisesNamingIt) {
  store.WriteValue("Conexao", "ConexaoSelecionada", "Loja");
  // With the values file read-only, the next write must fail as a whole and leave no partial value
  // behind, as the read after the catch checks.
  ASSERT_EQ(chmod((Root() + "/Conexao/.values").c_str(), 0400), 0);
  try {
    store.WriteValue("Conexao", "UsuarioCodigo", "2");
    ADD_FAILURE() << "wrote a read-only values file";
  } catch (const config::ConfigError& e) {
    EXPECT_NE(std::string(e.what()).find("UsuarioCodigo"), std::string::npos) << e.what();
  }
  EXPECT_EQ(store.ReadValue("Conexao", "UsuarioCodigo"), std::nullopt);
}

// The registry accessors over the store.
TEST_F(UserSettingsStoreTest, UsuarioKeepsItsValuesInTheSubkeyConexao) {
  // Building `UserSettings` creates the root at once, unlike the bare store. Its defaults are an
  // empty selection and user code 1.
  config::UserSettings usuario(store);
  EXPECT_TRUE(std::filesystem::is_directory(Root()));
  EXPECT_EQ(usuario.ConexaoSelecionada(), "");
  EXPECT_EQ(usuario.UsuarioCodigo(), 1);

  usuario.SetConexaoSelecionada("Matriz");
  usuario.SetUsuarioCodigo(12);
  EXPECT_EQ(store.ReadValue("Conexao", "ConexaoSelecionada"), "Matriz");
  EXPECT_EQ(store.ReadValue("Conexao", "UsuarioCodigo"), "12");
  EXPECT_EQ(usuario.ConexaoSelecionada(), "Matriz");

  // Text that does not parse as a number reads as the default 1 rather than failing.
  store.WriteValue("Conexao", "UsuarioCodigo", "doze");
  EXPECT_EQ(usuario.UsuarioCodigo(), 1);
}

TEST_F(UserSettingsStoreTest, EmpresaAndPesquisaOpenTheirKeysAndStoreTypedValuesAsText) {
  // Both accessors create the user's `Pesquisa` folder on construction. `CompanySettings` sections
  // map to `Usuario0007\<section>`, while `SearchSettings` sections go one level deeper under
  // `Pesquisa`.
  config::CompanySettings empresa(store, "Usuario0007");
  config::SearchSettings pesquisa(store, "Usuario0007");
  EXPECT_TRUE(std::filesystem::is_directory(Root() + "/Usuario0007/Pesquisa"));

  empresa.WriteInteger("Empresa", "Estab", 3);
  // Booleans are stored as the text `1` or `0`. Section and value names are found regardless of
  // case, as the mixed-case read below shows.
  pesquisa.WriteBool("GridClientes", "Ativo", true);
  pesquisa.WriteString("GridClientes", "Column", "nome");
  EXPECT_EQ(store.ReadValue("Usuario0007\\Empresa", "Estab"), "3");
  EXPECT_EQ(store.ReadValue("Usuario0007\\Pesquisa\\GridClientes", "Ativo"), "1");
  EXPECT_EQ(pesquisa.ReadString("gridclientes", "COLUMN", ""), "nome");
  EXPECT_EQ(pesquisa.ReadInteger("GridClientes", "SortOrder", 1), 1);
  EXPECT_EQ(empresa.ReadInteger("Empresa", "Estab", 1), 3);
}

}  // namespace
