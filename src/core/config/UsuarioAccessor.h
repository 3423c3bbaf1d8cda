#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "config/PropertyAccess.h"
#include "config/RegistryIniStore.h"
#include "config/UsuarioProperties.h"

namespace config {

// One value from the ERP's data database: the first column of the first row of ASql, whose
// one "?" marker is bound to ACodigo (never written into the statement); nothing when there is
// no row or the value is NULL. A query that fails raises, with the server's message.
using DataValueQuery =
    std::function<std::optional<std::string>(std::string_view ASql, int ACodigo)>;

// What a read from the data database raises when there is no open connection to it.
inline constexpr const char* kSemConexaoDados = "Não há conexão com o banco de dados";

// The settings of the current user of this machine, at the root of the user-settings store
// (rows in UsuarioProperties.h), and two of the ERP user's rights from the data database.
class TUsuario : public RegistryIniStore {
 public:
  explicit TUsuario(UserSettingsStore AStore);

  template <typename T>
  auto Get(const UsuarioProperty<T>& AProperty) {
    return ReadProperty(*this, Section(AProperty.Subkey), AProperty.Row);
  }
  template <typename T>
  void Set(const UsuarioProperty<T>& AProperty, std::type_identity_t<T> AValue) {
    WriteProperty(*this, Section(AProperty.Subkey), AProperty.Row, AValue);
  }

  // The choices of kUsuarioChosenIntegers: no value while the choice is open.
  std::optional<int> Get(const ChosenIntegerProperty& AProperty);
  // AText is stored by the row's rule (see ChosenIntegerProperty).
  void Set(const ChosenIntegerProperty& AProperty, std::string_view AText);
  // No value stores 0, which reads back as an open choice.
  void Set(const ChosenIntegerProperty& AProperty, std::optional<int> AValue);

  // The import defaults of company AEmpresa (kImportaNFeEmpresa* rows).
  template <typename T>
  auto Get(int AEmpresa, const Property<T>& AProperty) {
    const std::string key = EmpresaValueName(AProperty.Key, AEmpresa);
    return ReadProperty(*this, kImportaNFe, WithKey(AProperty, key));
  }
  template <typename T>
  void Set(int AEmpresa, const Property<T>& AProperty, std::type_identity_t<T> AValue) {
    const std::string key = EmpresaValueName(AProperty.Key, AEmpresa);
    WriteProperty(*this, kImportaNFe, WithKey(AProperty, key), AValue);
  }

  std::string ConexaoSelecionada() { return Get(FindRow(kUsuarioStrings, "ConexaoSelecionada")); }
  void SetConexaoSelecionada(std::string_view AValue) {
    Set(FindRow(kUsuarioStrings, "ConexaoSelecionada"), AValue);
  }
  int UsuarioCodigo() { return Get(FindRow(kUsuarioIntegers, "UsuarioCodigo")); }
  void SetUsuarioCodigo(int AValue) { Set(FindRow(kUsuarioIntegers, "UsuarioCodigo"), AValue); }

  // Stored scrambled (Cripto); never to be logged or shown.
  std::string Senha();
  void SetSenha(std::string_view AValue);

  // A splitter's position in a window of the ERP user, kept in the subkey named by the form
  // below the per-user subkey; 0 when none is stored. Positions of 0 or below are not stored.
  int SplitterPosition(std::string_view AFormName, std::string_view ASplitterName);
  void SetSplitterPosition(std::string_view AFormName, std::string_view ASplitterName, int AValue);
  // The position the splitter had when the window last closed (value name + "BC").
  int SplitterPositionBeforeClose(std::string_view AFormName, std::string_view ASplitterName);
  void SetSplitterPositionBeforeClose(std::string_view AFormName, std::string_view ASplitterName,
                                      int AValue);

  // The way to the data database for the two rights below; the session that owns the data
  // module gives it.
  void SetDataQuery(DataValueQuery AQuery) { FDataQuery = std::move(AQuery); }
  // Whether the ERP user UsuarioCodigo may not copy grid contents, and whether sales history is
  // shown to them: true only when tbl_usuario holds 1. Without a way to the data database, or
  // when the query fails, std::runtime_error.
  bool BloqueiaCopiaGrid();
  bool ExibeHistoricoVenda();

 private:
  static constexpr std::string_view kImportaNFe = "ImportaNFe";

  std::string Section(UsuarioKey AKey);
  static std::string EmpresaValueName(std::string_view ABaseName, int AEmpresa);
  template <typename T>
  static Property<T> WithKey(const Property<T>& AProperty, std::string_view AKey) {
    Property<T> row = AProperty;
    row.Key = AKey;
    return row;
  }
  bool DataFlag(std::string_view ASql);

  DataValueQuery FDataQuery;
};

}  // namespace config
