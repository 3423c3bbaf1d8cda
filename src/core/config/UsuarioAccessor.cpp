/*
 * Keeps the machine user's settings through RegistryIniStore with an empty root section, and asks
 * the data database for two rights. Section maps a UsuarioKey to a subkey. The per-user subkey
 * comes from the stored UsuarioCodigo, so changing that code moves later per-user reads and writes
 * to another subkey. The rights need SetDataQuery to have been called first.
 */
#include "config/UsuarioAccessor.h"

#include <stdexcept>
#include <utility>

#include "config/CriptoU.h"
#include "config/EmpresaAccessors.h"

namespace config {
namespace {

constexpr std::string_view kConexao = "Conexao";
constexpr std::string_view kBeforeClose = "BC";

constexpr std::string_view kBloqueiaCopiaGridSql =
    "SELECT IFNULL(bloqueia_copia_grid, 0) AS bloqueia_copia_grid FROM tbl_usuario "
    "WHERE codigo = ?";
constexpr std::string_view kExibeHistoricoVendaSql =
    "SELECT IFNULL(exibe_historico_venda, 0) AS exibe_historico_venda FROM tbl_usuario "
    "WHERE codigo = ?";

// The integer a text stands for, by the reading rule of stored integers. A text that is one
// reads the same whatever the default; any other text gives the default it is handed.
std::optional<int> IntegerOf(std::string_view AText) {
  const int value = IntegerFromText(AText, 0);
  // Reading with defaults 0 and 1 tells an integer from other text: "7" gives 7 both times, while
  // "x" gives 0 and then 1, so it has no value.
  if (value != IntegerFromText(AText, 1)) return std::nullopt;
  return value;
}

}  // namespace

TUsuario::TUsuario(UserSettingsStore AStore) : RegistryIniStore(std::move(AStore), "") {}

std::optional<int> TUsuario::Get(const ChosenIntegerProperty& AProperty) {
  const int value = ReadInteger(Section(UsuarioKey::PerUser), AProperty.Key, 0);
  // Only a stored value above 0 counts as a choice. A stored 0, a negative or a missing value
  // falls back to Default, which is nullopt for GerarNotaServicoSerie and 0 for
  // GerarNotaServicoTipoAgrupar.
  if (value > 0) return value;
  return AProperty.Default;
}

void TUsuario::Set(const ChosenIntegerProperty& AProperty, std::string_view AText) {
  const std::optional<int> value = IntegerOf(AText);
  // With Lowest 1, the text "0" changes nothing under StoreNothing and stores 0 under StoreZero.
  // Text that is no integer stores 0 under both rules.
  if (value && *value < AProperty.Lowest &&
      AProperty.Below == ChosenIntegerProperty::BelowLowest::StoreNothing) {
    return;
  }
  const int stored = value && *value >= AProperty.Lowest ? *value : 0;
  WriteInteger(Section(UsuarioKey::PerUser), AProperty.Key, stored);
}

void TUsuario::Set(const ChosenIntegerProperty& AProperty, std::optional<int> AValue) {
  // A value goes through IntegerText and then the text rules. No value becomes empty text, which
  // is no integer and so stores 0.
  Set(AProperty, AValue ? IntegerText(*AValue) : std::string());
}

std::string TUsuario::Senha() {
  // Decripto here must stay paired with Cripto in SetSenha, because the stored text is the
  // scrambled form.
  return Decripto(ReadProperty(*this, kConexao, kUsuarioSenha));
}

void TUsuario::SetSenha(std::string_view AValue) {
  WriteProperty(*this, kConexao, kUsuarioSenha, Cripto(AValue));
}

int TUsuario::SplitterPosition(std::string_view AFormName, std::string_view ASplitterName) {
  return ReadInteger(Section(UsuarioKey::PerUser) + "\\" + std::string(AFormName), ASplitterName,
                     0);
}

void TUsuario::SetSplitterPosition(std::string_view AFormName, std::string_view ASplitterName,
                                   int AValue) {
  // A window closed while hidden or minimised reports 0 or less, which must not replace the
  // position the user chose.
  if (AValue <= 0) return;
  WriteInteger(Section(UsuarioKey::PerUser) + "\\" + std::string(AFormName), ASplitterName, AValue);
}

int TUsuario::SplitterPositionBeforeClose(std::string_view AFormName,
                                          std::string_view ASplitterName) {
  // Splitter1 becomes Splitter1BC in the same form subkey, under the same rule that positions of 0
  // or less are not written.
  return SplitterPosition(AFormName, std::string(ASplitterName) + std::string(kBeforeClose));
}

void TUsuario::SetSplitterPositionBeforeClose(std::string_view AFormName,
                                              std::string_view ASplitterName, int AValue) {
  SetSplitterPosition(AFormName, std::string(ASplitterName) + std::string(kBeforeClose), AValue);
}

bool TUsuario::BloqueiaCopiaGrid() {
  return DataFlag(kBloqueiaCopiaGridSql);
}

bool TUsuario::ExibeHistoricoVenda() {
  return DataFlag(kExibeHistoricoVendaSql);
}

std::string TUsuario::Section(UsuarioKey AKey) {
  switch (AKey) {
    case UsuarioKey::Conexao:
      return std::string(kConexao);
    case UsuarioKey::PerUser:
      return UsuarioSubkey(UsuarioCodigo());
    case UsuarioKey::ImportaNFe:
      return std::string(kImportaNFe);
  }
  throw std::logic_error("unknown settings subkey");
}

std::string TUsuario::EmpresaValueName(std::string_view ABaseName, int AEmpresa) {
  return std::string(ABaseName) + PadLeft(std::to_string(AEmpresa), 4, '0');
}

bool TUsuario::DataFlag(std::string_view ASql) {
  if (!FDataQuery) throw std::runtime_error(kSemConexaoDados);
  // Only the exact text "1" is true; no row or a NULL gives false.
  return FDataQuery(ASql, UsuarioCodigo()) == "1";
}

}  // namespace config
