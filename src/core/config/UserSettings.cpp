/*
 * Keeps the machine user's settings through RegistryIniStore with an empty root section, and asks
 * the data database for two rights. Section maps a UsuarioKey to a subkey. The per-user subkey
 * comes from the stored UsuarioCodigo, so changing that code moves later per-user reads and writes
 * to another subkey. The rights need SetDataQuery to have been called first.
 */
#include "config/UserSettings.h"

#include <stdexcept>
#include <utility>

#include "config/Cripto.h"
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
std::optional<int> IntegerOf(std::string_view text) {
  const int value = IntegerFromText(text, 0);
  // Reading with defaults 0 and 1 tells an integer from other text: "7" gives 7 both times, while
  // "x" gives 0 and then 1, so it has no value.
  if (value != IntegerFromText(text, 1)) return std::nullopt;
  return value;
}

}  // namespace

UserSettings::UserSettings(UserSettingsStore store) : RegistryIniStore(std::move(store), "") {}

std::optional<int> UserSettings::Get(const ChosenIntegerProperty& property) {
  const int value = ReadInteger(Section(UsuarioKey::PerUser), property.Key, 0);
  // Only a stored value above 0 counts as a choice. A stored 0, a negative or a missing value
  // falls back to Default, which is nullopt for GerarNotaServicoSerie and 0 for
  // GerarNotaServicoTipoAgrupar.
  if (value > 0) return value;
  return property.Default;
}

void UserSettings::Set(const ChosenIntegerProperty& property, std::string_view text) {
  const std::optional<int> value = IntegerOf(text);
  // With Lowest 1, the text "0" changes nothing under StoreNothing and stores 0 under StoreZero.
  // Text that is no integer stores 0 under both rules.
  if (value && *value < property.Lowest &&
      property.Below == ChosenIntegerProperty::BelowLowest::StoreNothing) {
    return;
  }
  const int stored = value && *value >= property.Lowest ? *value : 0;
  WriteInteger(Section(UsuarioKey::PerUser), property.Key, stored);
}

void UserSettings::Set(const ChosenIntegerProperty& property, std::optional<int> value) {
  // A value goes through IntegerText and then the text rules. No value becomes empty text, which
  // is no integer and so stores 0.
  Set(property, value ? IntegerText(*value) : std::string());
}

std::string UserSettings::Senha() {
  // Decripto here must stay paired with Cripto in SetSenha, because the stored text is the
  // scrambled form.
  return Decripto(ReadProperty(*this, kConexao, kUsuarioSenha));
}

void UserSettings::SetSenha(std::string_view value) {
  WriteProperty(*this, kConexao, kUsuarioSenha, Cripto(value));
}

int UserSettings::SplitterPosition(std::string_view formName, std::string_view splitterName) {
  return ReadInteger(Section(UsuarioKey::PerUser) + "\\" + std::string(formName), splitterName, 0);
}

void UserSettings::SetSplitterPosition(std::string_view formName, std::string_view splitterName,
                                       int value) {
  // A window closed while hidden or minimised reports 0 or less, which must not replace the
  // position the user chose.
  if (value <= 0) return;
  WriteInteger(Section(UsuarioKey::PerUser) + "\\" + std::string(formName), splitterName, value);
}

int UserSettings::SplitterPositionBeforeClose(std::string_view formName,
                                              std::string_view splitterName) {
  // Splitter1 becomes Splitter1BC in the same form subkey, under the same rule that positions of 0
  // or less are not written.
  return SplitterPosition(formName, std::string(splitterName) + std::string(kBeforeClose));
}

void UserSettings::SetSplitterPositionBeforeClose(std::string_view formName,
                                                  std::string_view splitterName, int value) {
  SetSplitterPosition(formName, std::string(splitterName) + std::string(kBeforeClose), value);
}

bool UserSettings::BloqueiaCopiaGrid() {
  return DataFlag(kBloqueiaCopiaGridSql);
}

bool UserSettings::ExibeHistoricoVenda() {
  return DataFlag(kExibeHistoricoVendaSql);
}

std::string UserSettings::Section(UsuarioKey key) {
  switch (key) {
    case UsuarioKey::Conexao:
      return std::string(kConexao);
    case UsuarioKey::PerUser:
      return UsuarioSubkey(UsuarioCodigo());
    case UsuarioKey::ImportaNFe:
      return std::string(kImportaNFe);
  }
  throw std::logic_error("unknown settings subkey");
}

std::string UserSettings::EmpresaValueName(std::string_view baseName, int empresa) {
  return std::string(baseName) + PadLeft(std::to_string(empresa), 4, '0');
}

bool UserSettings::DataFlag(std::string_view sql) {
  if (!dataQuery_) throw std::runtime_error(kSemConexaoDados);
  // Only the exact text "1" is true; no row or a NULL gives false.
  return dataQuery_(sql, UsuarioCodigo()) == "1";
}

}  // namespace config
