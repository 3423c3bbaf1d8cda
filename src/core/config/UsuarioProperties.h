#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "config/Property.h"

// The properties of UserSettings, one row each. The updater itself uses only ConexaoSelecionada and
// UsuarioCodigo; the others belong to the ERP program and keep the shared layout.
namespace config {

// The subkey a UserSettings row is kept in.
enum class UsuarioKey {
  Conexao,     // "Conexao"
  PerUser,     // the per-user subkey of the stored UsuarioCodigo ("Usuario0001")
  ImportaNFe,  // "ImportaNFe"
};

template <typename T>
struct UsuarioProperty {
  UsuarioKey Subkey;
  Property<T> Row;
};

template <typename T, std::size_t N>
consteval const UsuarioProperty<T>& FindRow(const std::array<UsuarioProperty<T>, N>& rows,
                                            std::string_view name) {
  for (const UsuarioProperty<T>& row : rows) {
    if (row.Row.Name == name) return row;
  }
  throw std::invalid_argument("unknown property");
}

inline constexpr auto kUsuarioStrings = std::to_array<UsuarioProperty<std::string_view>>({
    {UsuarioKey::Conexao, {"ConexaoSelecionada", "ConexaoSelecionada", ""}},
    {UsuarioKey::Conexao, {"Login", "UsuarioLogin", ""}},
});
inline constexpr auto kUsuarioIntegers = std::to_array<UsuarioProperty<int>>({
    {UsuarioKey::Conexao, {"UsuarioCodigo", "UsuarioCodigo", 1}},
    {UsuarioKey::PerUser,
     {"GerarNotaServicoFaturarDocumento", "GerarNotaServicoFaturarDocumento", 0}},
});
inline constexpr auto kUsuarioBooleans = std::to_array<UsuarioProperty<bool>>({
    {UsuarioKey::Conexao, {"SalvarSenha", "SalvarSenha", false}},
    {UsuarioKey::ImportaNFe, {"ImportaNFeExcluirAposImportar", "ExcluirAposImportar", false}},
});

// The ERP user's password, kept scrambled: only Senha/SetSenha read and write it.
inline constexpr StringProperty kUsuarioSenha = {"Senha", "UsuarioSenha", ""};

// A choice of the invoice-for-services window that may be left open: a number above 0 when it
// was made. What a write stores depends on the row.
struct ChosenIntegerProperty {
  enum class BelowLowest {
    StoreZero,     // an integer below Lowest stores 0
    StoreNothing,  // an integer below Lowest leaves the stored value as it is
  };
  std::string_view Name;
  std::string_view Key;
  // Read when nothing above 0 is stored; no value means the choice is open.
  std::optional<int> Default;
  // Written texts that are integers from Lowest up are stored as they are; other texts store 0.
  int Lowest;
  BelowLowest Below;
};

template <std::size_t N>
consteval const ChosenIntegerProperty& FindRow(const std::array<ChosenIntegerProperty, N>& rows,
                                               std::string_view name) {
  for (const ChosenIntegerProperty& row : rows) {
    if (row.Name == name) return row;
  }
  throw std::invalid_argument("unknown property");
}

// In the per-user subkey.
inline constexpr auto kUsuarioChosenIntegers = std::to_array<ChosenIntegerProperty>({
    {"GerarNotaServicoCondicaoPagamento", "GerarNotaServicoCondicaoPagamento", std::nullopt, 1,
     ChosenIntegerProperty::BelowLowest::StoreZero},
    {"GerarNotaServicoSerie", "GerarNotaServicoSerie", std::nullopt, 1,
     ChosenIntegerProperty::BelowLowest::StoreNothing},
    {"GerarNotaServicoTipoMov", "GerarNotaServicoTipoMov", std::nullopt, 1,
     ChosenIntegerProperty::BelowLowest::StoreNothing},
    {"GerarNotaServicoTipoAgrupar", "GerarNotaServicoTipoAgrupar", 0, 0,
     ChosenIntegerProperty::BelowLowest::StoreNothing},
});

// The import defaults of one company, in the subkey "ImportaNFe": the value name is the key
// below followed by the company code made four characters wide ("SerieNF0003"). An integer
// not above 0 reads as -1, no choice.
inline constexpr auto kImportaNFeEmpresaIntegers = std::to_array<IntegerProperty>({
    {"ImportaNFeTipoMov", "UltimoTipoMovImportacao", -1, ReadRule::PositiveElseDefault},
    {"ImportaNFeCarteira", "Carteira", -1, ReadRule::PositiveElseDefault},
    {"ImportaNFeCondicaoPagamento", "CondicaoPagamento", -1, ReadRule::PositiveElseDefault},
    {"ImportaNFeSerieNF", "SerieNF", -1, ReadRule::PositiveElseDefault},
    {"ImportaNFeCadastroConsumidor", "CadastroConsumidor", -1, ReadRule::PositiveElseDefault},
    {"ImportaNFePlanoContasFinanceiro", "PlanoContasFinanceiro", -1, ReadRule::PositiveElseDefault},
});
inline constexpr auto kImportaNFeEmpresaBooleans = std::to_array<BooleanProperty>({
    {"ImportaNFeValorVendaZero", "ValorVendaZero", true},
    {"ImportaNFeFinalizarAoConcluir", "FinalizarAoConcluir", true},
    {"ImportaNFeAtualizaCBarra", "AtualizaCBarra", false},
    {"ImportaNFeCadastroAutomaticoProduto", "CadastroAutomaticoProduto", false},
});

}  // namespace config
