/*
 * Exercises config::UserSettingsStore against the current user's real registry, together with the
 * typed accessors built on it. The fixture gives each test its own root key, named with a random
 * number, and deletes that whole tree in TearDown. The helpers open keys directly with Win32
 * registry calls, so each check sees what any other registry reader would see, not only what the
 * store reads back. SetRaw plants values of types that the store does not write itself.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "config/ConfigError.h"
#include "config/Cripto.h"
#include "config/EmpresaAccessors.h"
#include "config/RegistryIniStore.h"
#include "config/UserSettings.h"
#include "config/UserSettingsStore.h"
#include "platform/FileSystem.h"
#include "platform/win/WideText.h"

namespace {

using platform::win::Narrow;
using platform::win::Widen;

// A key of its own under HKEY_CURRENT_USER, removed with everything below it at the end.
class UserRegistryTest : public ::testing::Test {
 protected:
  // The random suffix keeps separate runs, or keys left behind by a crash, from sharing a key.
  UserRegistryTest()
      : root("SOFTWARE\\Velmora\\QuorvelTest-" + std::to_string(std::random_device()())) {}
  // ERROR_FILE_NOT_FOUND is accepted because some tests never create the root.
  void TearDown() override {
    const LSTATUS removed = ::RegDeleteTreeW(HKEY_CURRENT_USER, Widen(root).c_str());
    EXPECT_TRUE(removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND) << removed;
  }

  // An empty key names the root itself.
  std::string Path(const std::string& key) const { return key.empty() ? root : root + "\\" + key; }

  // Opening with KEY_READ creates nothing, so this check does not disturb tests that require a key
  // to be absent.
  bool KeyExists(const std::string& key) const {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, Widen(Path(key)).c_str(), 0, KEY_READ, &opened) !=
        ERROR_SUCCESS) {
      return false;
    }
    ::RegCloseKey(opened);
    return true;
  }

  // The subkeys and values a key holds, as the system counts them.
  std::pair<DWORD, DWORD> Counts(const std::string& key) const {
    HKEY opened = nullptr;
    EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, Widen(Path(key)).c_str(), 0, KEY_READ, &opened),
              ERROR_SUCCESS);
    DWORD subkeys = 0;
    DWORD values = 0;
    // Only the subkey and value counts are requested; every other out-parameter is nullptr.
    EXPECT_EQ(::RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                 &values, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(opened);
    return {subkeys, values};
  }

  // A string value as the system gives it to any other reader; nothing when it is not REG_SZ.
  std::optional<std::wstring> SystemString(const std::string& key, const std::string& name) const {
    // The size is in bytes, 512 for 256 wide characters. A longer value makes RegGetValueW fail,
    // and it reads as nothing.
    wchar_t buffer[256] = {};
    DWORD size = sizeof buffer;
    DWORD type = REG_NONE;
    // RRF_RT_ANY lets values of any type through, so the REG_SZ check below rejects the others.
    // RRF_NOEXPAND leaves REG_EXPAND_SZ text unexpanded.
    if (::RegGetValueW(HKEY_CURRENT_USER, Widen(Path(key)).c_str(), Widen(name).c_str(),
                       RRF_RT_ANY | RRF_NOEXPAND, &type, buffer, &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
      return std::nullopt;
    }
    return std::wstring(buffer);
  }

  void SetRaw(const std::string& key, const std::string& name, DWORD type, const void* data,
              DWORD size) {
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, Widen(Path(key)).c_str(), Widen(name).c_str(),
                                type, data, size),
              ERROR_SUCCESS);
  }

  std::string root;
  // Initialised from root, which is declared above it and so is already set when this runs.
  config::UserSettingsStore store{platform::FileSystem::Default(), root};
};

TEST(UserRegistryRoot, TheCurrentUsersStoreIsTheProductKeyUnderSoftware) {
  // Only the name: opening the store touches nothing.
  const config::UserSettingsStore current(platform::FileSystem::Default());
  EXPECT_EQ(current.Root(), "SOFTWARE\\Velmora\\Quorvel");
  const config::UserSettingsStore trailing(platform::FileSystem::Default(),
                                           "\\SOFTWARE\\Velmora\\QuorvelTest\\");
  EXPECT_EQ(trailing.Root(), "SOFTWARE\\Velmora\\QuorvelTest");
}

TEST_F(UserRegistryTest, WritesAreStringValuesThatReadsGiveBack) {
  // An empty key creates the root itself.
  store.CreateKey("");
  EXPECT_TRUE(KeyExists(""));
  store.WriteValue("Conexao", "ConexaoSelecionada", "Loja");
  EXPECT_EQ(SystemString("Conexao", "ConexaoSelecionada"), L"Loja");
  EXPECT_EQ(store.ReadValue("Conexao", "ConexaoSelecionada"), "Loja");

  // An empty string is still a value: it is stored and read as "", not as a missing value
  // (nullopt).
  store.WriteValue("Conexao", "ConexaoSelecionada", "");
  EXPECT_EQ(SystemString("Conexao", "ConexaoSelecionada"), L"");
  EXPECT_EQ(store.ReadValue("Conexao", "ConexaoSelecionada"), "");

  // Writing below several missing levels creates each of them.
  store.WriteValue("Usuario0001\\Pesquisa\\GridClientes", "Column", "nome");
  EXPECT_TRUE(KeyExists("Usuario0001\\Pesquisa\\GridClientes"));
  EXPECT_EQ(store.ReadValue("Usuario0001\\Pesquisa\\GridClientes", "Column"), "nome");
}

// Registry names ignore case, so the second write replaces the first value rather than adding a
// new key or value.
TEST_F(UserRegistryTest, KeyAndValueNamesOfOtherCaseReachTheSameOnes) {
  store.WriteValue("Usuario0001\\Pesquisa", "SortOrder", "2");
  store.WriteValue("USUARIO0001\\pesquisa", "SORTORDER", "3");
  EXPECT_EQ(store.ReadValue("usuario0001\\PESQUISA", "sortorder"), "3");
  // Exactly one subkey at each level and one value in Pesquisa show that the other spellings made
  // nothing new.
  EXPECT_EQ(Counts("").first, 1u);
  EXPECT_EQ(Counts("Usuario0001").first, 1u);
  EXPECT_EQ(Counts("Usuario0001\\Pesquisa").second, 1u);
}

TEST_F(UserRegistryTest, MissingKeysAndValuesGiveNothingAndAreNotCreated) {
  // Reading before anything is written must neither fail nor create the root.
  EXPECT_EQ(store.ReadValue("", "UsuarioCodigo"), std::nullopt);
  EXPECT_EQ(store.ReadValue("Conexao", "UsuarioCodigo"), std::nullopt);
  EXPECT_FALSE(KeyExists(""));

  store.WriteValue("Conexao", "ConexaoSelecionada", "Loja");
  EXPECT_EQ(store.ReadValue("Conexao", "UsuarioCodigo"), std::nullopt);
  EXPECT_EQ(store.ReadValue("Outra", "ConexaoSelecionada"), std::nullopt);
  EXPECT_EQ(store.ReadValue("Conexao\\Sub", "ConexaoSelecionada"), std::nullopt);
  EXPECT_FALSE(KeyExists("Outra"));
  EXPECT_FALSE(KeyExists("Conexao\\Sub"));
}

// The system's UTF-16 text must hold the characters themselves, so the store converts from UTF-8
// rather than storing raw bytes.
TEST_F(UserRegistryTest, AccentedNamesAndValuesAreStoredAsTheirCharacters) {
  store.WriteValue("Usuário", "Descrição", "ação çé ÃÕ");
  EXPECT_EQ(SystemString("Usuário", "Descrição"), L"a\u00e7\u00e3o \u00e7\u00e9 \u00c3\u00d5");
  // The key is looked up in capitals, with "Á" matching "á".
  EXPECT_EQ(store.ReadValue("USUÁRIO", "Descrição"), "ação çé ÃÕ");
}

// The values are planted straight into the registry. Numbers read as decimal text, and a DWORD is
// read as signed, so 0xFFFFFFFF gives "-1". Strings read unexpanded, even without a terminating
// null, and binary data does not read at all.
TEST_F(UserRegistryTest, ValuesOfOtherTypesReadAsTheirText) {
  store.CreateKey("Tipos");
  const DWORD dword = 42;
  const DWORD negative = 0xFFFFFFFF;
  const std::int64_t qword = 5000000000;
  const wchar_t expand[] = L"%TEMP%\\quorvel";
  // Three characters with no terminator, 6 bytes in all.
  const wchar_t unterminated[] = {L'a', L'b', L'c'};
  const BYTE binary[] = {1, 2, 3};
  SetRaw("Tipos", "Dword", REG_DWORD, &dword, sizeof dword);
  SetRaw("Tipos", "Negativo", REG_DWORD, &negative, sizeof negative);
  SetRaw("Tipos", "Qword", REG_QWORD, &qword, sizeof qword);
  SetRaw("Tipos", "Expand", REG_EXPAND_SZ, expand, sizeof expand);
  SetRaw("Tipos", "SemFim", REG_SZ, unterminated, sizeof unterminated);
  SetRaw("Tipos", "Binario", REG_BINARY, binary, sizeof binary);

  EXPECT_EQ(store.ReadValue("Tipos", "Dword"), "42");
  EXPECT_EQ(store.ReadValue("Tipos", "Negativo"), "-1");
  EXPECT_EQ(store.ReadValue("Tipos", "Qword"), "5000000000");
  EXPECT_EQ(store.ReadValue("Tipos", "Expand"), "%TEMP%\\quorvel");
  EXPECT_EQ(store.ReadValue("Tipos", "SemFim"), "abc");
  EXPECT_EQ(store.ReadValue("Tipos", "Binario"), std::nullopt);

  // The integer accessors see a number, whichever way it was stored.
  config::RegistryIniStore tipos(store, "Tipos");
  EXPECT_EQ(tipos.ReadInteger("", "Dword", 0), 42);
  // Writing over the DWORD stores a REG_SZ, and SystemString only returns values of that type.
  store.WriteValue("Tipos", "Dword", "7");
  EXPECT_EQ(SystemString("Tipos", "Dword"), L"7");
}

TEST_F(UserRegistryTest, AKeyThatCannotBeMadeRaisesNamingIt) {
  // A key that lives only until the session ends cannot hold one that outlives it.
  HKEY volatileKey = nullptr;
  // REG_OPTION_VOLATILE makes this key vanish when the session ends.
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, Widen(Path("Volatil")).c_str(), 0, nullptr,
                              REG_OPTION_VOLATILE, KEY_READ, nullptr, &volatileKey, nullptr),
            ERROR_SUCCESS);
  ::RegCloseKey(volatileKey);
  try {
    store.WriteValue("Volatil\\Filha", "Column", "nome");
    ADD_FAILURE() << "made a lasting key below a volatile one";
  } catch (const config::ConfigError& e) {
    const std::string message = e.what();
    // The message must name the full path of the key, root included, and also the value.
    EXPECT_NE(message.find(root + "\\Volatil\\Filha"), std::string::npos) << message;
    EXPECT_NE(message.find("Column"), std::string::npos) << message;
  }
  // CreateKey fails the same way, and no key is left behind.
  EXPECT_THROW(store.CreateKey("Volatil\\Filha"), config::ConfigError);
  EXPECT_FALSE(KeyExists("Volatil\\Filha"));
}

// The accessors over the registry write where the ERP reads.
TEST_F(UserRegistryTest, UsuarioWritesItsValuesInTheSubkeyConexao) {
  // Constructing UserSettings creates the root key, and a UsuarioCodigo that is not yet stored
  // reads as 1.
  config::UserSettings usuario(store);
  EXPECT_TRUE(KeyExists(""));
  EXPECT_EQ(usuario.UsuarioCodigo(), 1);

  usuario.SetConexaoSelecionada("Matriz São Paulo");
  usuario.SetUsuarioCodigo(12);
  // The password is stored as the text that Cripto gives for it, and Senha gives the plain text
  // back.
  usuario.SetSenha("segredo");
  EXPECT_EQ(SystemString("Conexao", "ConexaoSelecionada"), L"Matriz S\u00e3o Paulo");
  EXPECT_EQ(SystemString("Conexao", "UsuarioCodigo"), L"12");
  const std::optional<std::wstring> senha = SystemString("Conexao", "UsuarioSenha");
  ASSERT_TRUE(senha);
  EXPECT_EQ(Narrow(*senha), config::Cripto("segredo"));
  EXPECT_EQ(usuario.Senha(), "segredo");

  // Splitter positions go under "Usuario" plus the user code in four digits (12 gives
  // Usuario0012), then the form name.
  usuario.SetSplitterPosition("TFormX", "Splitter1", 150);
  EXPECT_EQ(SystemString("Usuario0012\\TFormX", "Splitter1"), L"150");
}

TEST_F(UserRegistryTest, EmpresaAndPesquisaOpenTheirKeysAndWriteTypedValuesAsText) {
  // Constructing SearchSettings creates its Pesquisa key under the user key. CompanySettings
  // writes into a subkey named by the section.
  config::CompanySettings empresa(store, "Usuario0007");
  config::SearchSettings pesquisa(store, "Usuario0007");
  EXPECT_TRUE(KeyExists("Usuario0007\\Pesquisa"));

  empresa.WriteInteger("Empresa", "Estab", 3);
  // true is written as "1".
  pesquisa.WriteBool("GridClientes", "Ativo", true);
  EXPECT_EQ(SystemString("Usuario0007\\Empresa", "Estab"), L"3");
  EXPECT_EQ(SystemString("Usuario0007\\Pesquisa\\GridClientes", "Ativo"), L"1");
  // The section and name are read back in other case, and the default 1 is not used because the
  // value exists.
  EXPECT_EQ(empresa.ReadInteger("EMPRESA", "estab", 1), 3);
}

}  // namespace
