/*
 * Tests for `UserSettings`, which maps named rows from fixed tables onto store keys. The per-user
 * key is `Usuario` plus the four-digit user code stored at `Conexao\UsuarioCodigo`. Each row type
 * has its own default and its own rule for parsing stored text. Choice rows treat zero or negative
 * numbers as "no value" and have per-row rules about which writes are kept. Company import rows
 * put the company code into the value name. The database rights go through an injected query
 * function that receives the stored user code.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "config/Cripto.h"
#include "config/UserSettings.h"
#include "config/UserSettingsStore.h"

namespace {

using config::FindRow;
using config::kImportaNFeEmpresaBooleans;
using config::kImportaNFeEmpresaIntegers;
using config::kUsuarioBooleans;
using config::kUsuarioChosenIntegers;
using config::kUsuarioIntegers;
using config::kUsuarioStrings;
using std::nullopt;
using OptionalText = std::optional<std::string>;

// The current user's settings in a temporary home, ERP user 7 chosen.
class UsuarioSettingsTest : public ::testing::Test {
 protected:
  // Stores user code 7 before each test, so per-user rows resolve to the `Usuario0007` key.
  void SetUp() override { store.WriteValue("Conexao", "UsuarioCodigo", "7"); }

  testsupport::TempDir home;
  // Members are built in declaration order: the environment variable is set before the store is
  // created, so the store's default root lands inside the temporary home.
  testsupport::ScopedEnv xdg{"XDG_CONFIG_HOME", home.Path()};
  // With no root given, the store picks its default location, which the `XDG_CONFIG_HOME` override
  // above redirects into the temporary home.
  config::UserSettingsStore store{platform::FileSystem::Default()};
  config::UserSettings usuario{store};
};

TEST_F(UsuarioSettingsTest, RowsLiveInTheirSubkeysWithTheirDefaults) {
  const struct {
    // Each case pairs a table row with the key and value name it must use; `Login`, for one, is
    // stored as `UsuarioLogin` under `Conexao`.
    const config::UsuarioProperty<std::string_view>& row;
    const char* subkey;
    const char* value;
    const char* written;
  } strings[] = {
      {FindRow(kUsuarioStrings, "ConexaoSelecionada"), "Conexao", "ConexaoSelecionada", "Matriz"},
      {FindRow(kUsuarioStrings, "Login"), "Conexao", "UsuarioLogin", "joão"},
  };
  for (const auto& c : strings) {
    EXPECT_EQ(usuario.Get(c.row), "") << c.value;
    usuario.Set(c.row, c.written);
    EXPECT_EQ(store.ReadValue(c.subkey, c.value), c.written) << c.value;
    // Writing the store directly and reading through the row proves the row reads the same place
    // it writes, with no cached copy.
    store.WriteValue(c.subkey, c.value, "outro");
    EXPECT_EQ(usuario.Get(c.row), "outro") << c.value;
  }

  const struct {
    const config::UsuarioProperty<int>& row;
    const char* subkey;
    const char* value;
    int fallback;
  } integers[] = {
      {FindRow(kUsuarioIntegers, "GerarNotaServicoFaturarDocumento"), "Usuario0007",
       "GerarNotaServicoFaturarDocumento", 0},
  };
  for (const auto& c : integers) {
    EXPECT_EQ(usuario.Get(c.row), c.fallback) << c.value;
    usuario.Set(c.row, -3);
    EXPECT_EQ(store.ReadValue(c.subkey, c.value), "-3") << c.value;
    EXPECT_EQ(usuario.Get(c.row), -3) << c.value;
    // Unparsable text falls back to the row's default rather than raising.
    store.WriteValue(c.subkey, c.value, "x");
    EXPECT_EQ(usuario.Get(c.row), c.fallback) << c.value;
  }

  const struct {
    const config::UsuarioProperty<bool>& row;
    const char* subkey;
    const char* value;
    bool fallback;
  } booleans[] = {
      {FindRow(kUsuarioBooleans, "SalvarSenha"), "Conexao", "SalvarSenha", false},
      {FindRow(kUsuarioBooleans, "ImportaNFeExcluirAposImportar"), "ImportaNFe",
       "ExcluirAposImportar", false},
  };
  for (const auto& c : booleans) {
    EXPECT_EQ(usuario.Get(c.row), c.fallback) << c.value;
    usuario.Set(c.row, !c.fallback);
    EXPECT_EQ(store.ReadValue(c.subkey, c.value), c.fallback ? "0" : "1") << c.value;
    // Any nonzero text such as `2` reads as true, while writes always store `1` or `0`.
    store.WriteValue(c.subkey, c.value, "2");
    EXPECT_TRUE(usuario.Get(c.row)) << c.value;
    store.WriteValue(c.subkey, c.value, "0");
    EXPECT_FALSE(usuario.Get(c.row)) << c.value;
  }
}

TEST_F(UsuarioSettingsTest, ThePerUserSubkeyFollowsTheStoredUserCode) {
  const auto& row = FindRow(kUsuarioIntegers, "GerarNotaServicoFaturarDocumento");
  const struct {
    const char* codigo;
    const char* subkey;
  } cases[] = {{"7", "Usuario0007"}, {"12345", "Usuario1234"}, {"abc", "Usuario0001"}};
  int value = 1;
  for (const auto& c : cases) {
    store.WriteValue("Conexao", "UsuarioCodigo", c.codigo);
    // `++value` makes each case write a different number, so a match cannot come from an earlier
    // case.
    usuario.Set(row, ++value);
    EXPECT_EQ(store.ReadValue(c.subkey, "GerarNotaServicoFaturarDocumento"), std::to_string(value))
        << c.codigo;
  }
}

TEST_F(UsuarioSettingsTest, PasswordIsStoredScrambledAndReadBackPlain) {
  EXPECT_EQ(usuario.Senha(), "");
  // The empty password is also stored through `Cripto`, so the value exists even though it is
  // empty.
  for (const std::string senha : {"abc123", "ação", ""}) {
    usuario.SetSenha(senha);
    const OptionalText stored = store.ReadValue("Conexao", "UsuarioSenha");
    ASSERT_TRUE(stored.has_value()) << senha;
    // The stored text must equal `Cripto` of the plain password, and reading it back must give the
    // plain text again.
    EXPECT_EQ(*stored, config::Cripto(senha)) << senha;
    if (!senha.empty()) {
      EXPECT_NE(*stored, senha);
    }
    EXPECT_EQ(usuario.Senha(), senha);
  }
}

TEST_F(UsuarioSettingsTest, SplitterPositionsAreWrittenOnlyAboveZero) {
  EXPECT_EQ(usuario.SplitterPosition("TFormX", "Splitter1"), 0);
  EXPECT_EQ(usuario.SplitterPositionBeforeClose("TFormX", "Splitter1"), 0);

  store.WriteValue("Usuario0007\\TFormX", "Splitter1", "180");
  // The before-close position lives beside the plain one, under the splitter name with `BC`
  // appended.
  store.WriteValue("Usuario0007\\TFormX", "Splitter1BC", "95");
  EXPECT_EQ(usuario.SplitterPosition("TFormX", "Splitter1"), 180);
  EXPECT_EQ(usuario.SplitterPositionBeforeClose("TFormX", "Splitter1"), 95);

  const struct {
    int position;
    const char* splitter;
    const char* beforeClose;
  } writes[] = {
      {250, "250", "250"},
      {0, "250", "250"},
      {-3, "250", "250"},
      {1, "1", "1"},
  };
  for (const auto& c : writes) {
    usuario.SetSplitterPosition("TFormX", "Splitter1", c.position);
    usuario.SetSplitterPositionBeforeClose("TFormX", "Splitter1", c.position);
    EXPECT_EQ(store.ReadValue("Usuario0007\\TFormX", "Splitter1"), c.splitter) << c.position;
    EXPECT_EQ(store.ReadValue("Usuario0007\\TFormX", "Splitter1BC"), c.beforeClose) << c.position;
  }
  // A zero position for a form never written creates no value at all.
  usuario.SetSplitterPosition("TFormY", "Splitter1", 0);
  EXPECT_EQ(store.ReadValue("Usuario0007\\TFormY", "Splitter1"), nullopt);
}

TEST_F(UsuarioSettingsTest, OpenChoicesReadAsNoValue) {
  const struct {
    const char* name;
    OptionalText stored;
    std::optional<int> expected;
  } cases[] = {
      {"GerarNotaServicoCondicaoPagamento", nullopt, nullopt},
      {"GerarNotaServicoCondicaoPagamento", "0", nullopt},
      {"GerarNotaServicoCondicaoPagamento", "4", 4},
      {"GerarNotaServicoSerie", "0", nullopt},
      {"GerarNotaServicoSerie", "-2", nullopt},
      {"GerarNotaServicoSerie", "abc", nullopt},
      {"GerarNotaServicoSerie", "0x10", 16},
      {"GerarNotaServicoTipoMov", nullopt, nullopt},
      {"GerarNotaServicoTipoMov", "8", 8},
      {"GerarNotaServicoTipoAgrupar", nullopt, 0},
      {"GerarNotaServicoTipoAgrupar", "-1", 0},
      {"GerarNotaServicoTipoAgrupar", "0", 0},
      {"GerarNotaServicoTipoAgrupar", "3", 3},
  };
  for (const auto& c : cases) {
    // Each case gets its own root, named after the row and the stored text, so values from one
    // case cannot leak into the next.
    config::UserSettingsStore fresh(platform::FileSystem::Default(),
                                    home.Path() + "fresh/" + c.name + c.stored.value_or("-"));
    config::UserSettings other(fresh);
    // This store holds no user code, so the per-user key falls back to `Usuario0001`.
    if (c.stored) fresh.WriteValue("Usuario0001", c.name, *c.stored);
    for (const auto& row : kUsuarioChosenIntegers) {
      // Only the table row whose name matches the case is checked.
      if (row.Name != c.name) continue;
      EXPECT_EQ(other.Get(row), c.expected) << c.name << " " << c.stored.value_or("-");
    }
  }
}

TEST_F(UsuarioSettingsTest, ChoicesAreWrittenByTheirOwnRules) {
  const struct {
    const char* name;
    const char* text;
    // The write rules are per row, each starting from a stored `9`. `CondicaoPagamento` turns
    // negative or unparsable text into `0`. `Serie` and `TipoMov` leave the `9` in place for zero
    // or negative text but store `0` for unparsable text. `TipoAgrupar` keeps `0` and leaves the
    // `9` for `-1`.
    OptionalText expected;  // the stored value after writing over "9"
  } cases[] = {
      {"GerarNotaServicoCondicaoPagamento", "5", "5"},
      {"GerarNotaServicoCondicaoPagamento", "0", "0"},
      {"GerarNotaServicoCondicaoPagamento", "-2", "0"},
      {"GerarNotaServicoCondicaoPagamento", "abc", "0"},
      {"GerarNotaServicoSerie", "5", "5"},
      {"GerarNotaServicoSerie", "0", "9"},
      {"GerarNotaServicoSerie", "-1", "9"},
      {"GerarNotaServicoSerie", "abc", "0"},
      {"GerarNotaServicoSerie", "", "0"},
      {"GerarNotaServicoTipoMov", "12", "12"},
      {"GerarNotaServicoTipoMov", "0", "9"},
      {"GerarNotaServicoTipoMov", "x1", "0"},
      {"GerarNotaServicoTipoAgrupar", "0", "0"},
      {"GerarNotaServicoTipoAgrupar", "2", "2"},
      {"GerarNotaServicoTipoAgrupar", "-1", "9"},
      {"GerarNotaServicoTipoAgrupar", "abc", "0"},
  };
  for (const auto& c : cases) {
    for (const auto& row : kUsuarioChosenIntegers) {
      if (row.Name != c.name) continue;
      // Resets the value to `9` before each write, so "left unchanged" shows up as `9`.
      store.WriteValue("Usuario0007", c.name, "9");
      usuario.Set(row, c.text);
      EXPECT_EQ(store.ReadValue("Usuario0007", c.name), c.expected) << c.name << " " << c.text;
    }
  }

  // Nothing stored before (ERP user 8 is new): a value that stores nothing leaves it absent.
  store.WriteValue("Conexao", "UsuarioCodigo", "8");
  // With no earlier value under user 8, the writes that would keep the old value store nothing.
  usuario.Set(FindRow(kUsuarioChosenIntegers, "GerarNotaServicoSerie"), "0");
  usuario.Set(FindRow(kUsuarioChosenIntegers, "GerarNotaServicoTipoMov"), "-5");
  EXPECT_EQ(store.ReadValue("Usuario0008", "GerarNotaServicoSerie"), nullopt);
  EXPECT_EQ(store.ReadValue("Usuario0008", "GerarNotaServicoTipoMov"), nullopt);

  // A number, or none, as the program holds a choice.
  const auto& condicao = FindRow(kUsuarioChosenIntegers, "GerarNotaServicoCondicaoPagamento");
  usuario.Set(condicao, std::optional<int>(6));
  EXPECT_EQ(usuario.Get(condicao), 6);
  // An empty optional is written as `0`, which then reads back as no choice.
  usuario.Set(condicao, std::optional<int>());
  EXPECT_EQ(store.ReadValue("Usuario0008", "GerarNotaServicoCondicaoPagamento"), "0");
  EXPECT_EQ(usuario.Get(condicao), nullopt);
}

TEST_F(UsuarioSettingsTest, CompanyImportValuesCarryTheCompanyCodeInTheirName) {
  const struct {
    const char* name;
    const char* base;
  } integers[] = {
      {"ImportaNFeTipoMov", "UltimoTipoMovImportacao"},
      {"ImportaNFeCarteira", "Carteira"},
      {"ImportaNFeCondicaoPagamento", "CondicaoPagamento"},
      {"ImportaNFeSerieNF", "SerieNF"},
      {"ImportaNFeCadastroConsumidor", "CadastroConsumidor"},
      {"ImportaNFePlanoContasFinanceiro", "PlanoContasFinanceiro"},
  };
  // The test arrays must list the rows in table order. The size and name asserts stop a reordered
  // table from pairing a row with the wrong base name.
  ASSERT_EQ(std::size(integers), kImportaNFeEmpresaIntegers.size());
  for (std::size_t i = 0; i < std::size(integers); ++i) {
    const auto& c = integers[i];
    const auto& row = kImportaNFeEmpresaIntegers[i];
    ASSERT_EQ(row.Name, c.name);
    // The value name is the base followed by the company code in four digits: company 12 gives
    // `...0012`.
    const std::string at12 = std::string(c.base) + "0012";
    EXPECT_EQ(usuario.Get(12, row), -1) << c.name;
    // Zero, negative and unparsable stored values all read as the unchosen value -1.
    for (const char* notChosen : {"0", "-4", "abc"}) {
      store.WriteValue("ImportaNFe", at12, notChosen);
      EXPECT_EQ(usuario.Get(12, row), -1) << c.name << " " << notChosen;
    }
    usuario.Set(12, row, 33);
    EXPECT_EQ(store.ReadValue("ImportaNFe", at12), "33") << c.name;
    EXPECT_EQ(usuario.Get(12, row), 33) << c.name;
    EXPECT_EQ(usuario.Get(3, row), -1) << c.name;
    // Company 12345 is cut to four digits, `1234`, like the per-user key.
    usuario.Set(12345, row, -8);
    EXPECT_EQ(store.ReadValue("ImportaNFe", std::string(c.base) + "1234"), "-8") << c.name;
  }

  const struct {
    const char* name;
    const char* base;
    bool fallback;
  } booleans[] = {
      {"ImportaNFeValorVendaZero", "ValorVendaZero", true},
      {"ImportaNFeFinalizarAoConcluir", "FinalizarAoConcluir", true},
      {"ImportaNFeAtualizaCBarra", "AtualizaCBarra", false},
      {"ImportaNFeCadastroAutomaticoProduto", "CadastroAutomaticoProduto", false},
  };
  ASSERT_EQ(std::size(booleans), kImportaNFeEmpresaBooleans.size());
  for (std::size_t i = 0; i < std::size(booleans); ++i) {
    const auto& c = booleans[i];
    const auto& row = kImportaNFeEmpresaBooleans[i];
    ASSERT_EQ(row.Name, c.name);
    // Each boolean has its own default, and a value set for company 3 leaves company 4 at that
    // default.
    EXPECT_EQ(usuario.Get(3, row), c.fallback) << c.name;
    usuario.Set(3, row, !c.fallback);
    EXPECT_EQ(store.ReadValue("ImportaNFe", std::string(c.base) + "0003"), c.fallback ? "0" : "1")
        << c.name;
    EXPECT_EQ(usuario.Get(3, row), !c.fallback) << c.name;
    EXPECT_EQ(usuario.Get(4, row), c.fallback) << c.name;
  }
}

TEST_F(UsuarioSettingsTest, DatabaseRightsAskForTheStoredUserAndAreTrueOnlyForOne) {
  // With no data query installed, asking for a right raises rather than guessing an answer.
  EXPECT_THROW(usuario.BloqueiaCopiaGrid(), std::runtime_error);

  std::vector<int> codes;
  std::vector<std::string> statements;
  OptionalText reply;
  // The query receives the SQL text and the stored user code. Its reply is the database field as
  // text, or none for NULL.
  usuario.SetDataQuery([&](std::string_view sql, int codigo) {
    codes.push_back(codigo);
    statements.emplace_back(sql);
    return reply;
  });
  const struct {
    OptionalText reply;
    bool expected;
  } cases[] = {{"1", true}, {"0", false}, {"2", false}, {nullopt, false}};
  for (const auto& c : cases) {
    reply = c.reply;
    EXPECT_EQ(usuario.BloqueiaCopiaGrid(), c.expected) << c.reply.value_or("NULL");
    EXPECT_EQ(usuario.ExibeHistoricoVenda(), c.expected) << c.reply.value_or("NULL");
  }
  // Four cases times two rights gives eight statements: every call queries again, and none is
  // served from a cache.
  ASSERT_EQ(statements.size(), 8u);
  // The statements alternate between the two rights, so index 0 is the grid-copy column and index
  // 1 the sales-history one.
  EXPECT_NE(statements[0].find("bloqueia_copia_grid"), std::string::npos);
  EXPECT_NE(statements[1].find("exibe_historico_venda"), std::string::npos);
  EXPECT_EQ(codes, std::vector<int>(8, 7));

  // A database failure must reach the caller as the same exception, not be turned into false.
  usuario.SetDataQuery([](std::string_view, int) -> OptionalText {
    throw std::runtime_error("Table 'tbl_usuario' doesn't exist");
  });
  EXPECT_THROW(usuario.ExibeHistoricoVenda(), std::runtime_error);
}

}  // namespace
