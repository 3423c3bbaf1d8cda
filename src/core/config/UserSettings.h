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

// One value from the ERP's data database: the first column of the first row of sql, whose
// one "?" marker is bound to codigo (never written into the statement); nothing when there is
// no row or the value is NULL. A query that fails raises, with the server's message.
using DataValueQuery = std::function<std::optional<std::string>(std::string_view sql, int codigo)>;

// What a read from the data database raises when there is no open connection to it.
inline constexpr const char* kSemConexaoDados = "Não há conexão com o banco de dados";

// The settings of the current user of this machine, at the root of the user-settings store
// (rows in UsuarioProperties.h), and two of the ERP user's rights from the data database.
class UserSettings : public RegistryIniStore {
 public:
  explicit UserSettings(UserSettingsStore store);

  template <typename T>
  auto Get(const UsuarioProperty<T>& property) {
    return ReadProperty(*this, Section(property.Subkey), property.Row);
  }
  template <typename T>
  void Set(const UsuarioProperty<T>& property, std::type_identity_t<T> value) {
    WriteProperty(*this, Section(property.Subkey), property.Row, value);
  }

  // The choices of kUsuarioChosenIntegers: no value while the choice is open.
  std::optional<int> Get(const ChosenIntegerProperty& property);
  // text is stored by the row's rule (see ChosenIntegerProperty).
  void Set(const ChosenIntegerProperty& property, std::string_view text);
  // No value stores 0, which reads back as an open choice.
  void Set(const ChosenIntegerProperty& property, std::optional<int> value);

  // The import defaults of company empresa (kImportaNFeEmpresa* rows).
  template <typename T>
  auto Get(int empresa, const Property<T>& property) {
    const std::string key = EmpresaValueName(property.Key, empresa);
    return ReadProperty(*this, kImportaNFe, WithKey(property, key));
  }
  template <typename T>
  void Set(int empresa, const Property<T>& property, std::type_identity_t<T> value) {
    const std::string key = EmpresaValueName(property.Key, empresa);
    WriteProperty(*this, kImportaNFe, WithKey(property, key), value);
  }

  std::string ConexaoSelecionada() { return Get(FindRow(kUsuarioStrings, "ConexaoSelecionada")); }
  void SetConexaoSelecionada(std::string_view value) {
    Set(FindRow(kUsuarioStrings, "ConexaoSelecionada"), value);
  }
  int UsuarioCodigo() { return Get(FindRow(kUsuarioIntegers, "UsuarioCodigo")); }
  void SetUsuarioCodigo(int value) { Set(FindRow(kUsuarioIntegers, "UsuarioCodigo"), value); }

  // Stored scrambled (Cripto); never to be logged or shown.
  std::string Senha();
  void SetSenha(std::string_view value);

  // A splitter's position in a window of the ERP user, kept in the subkey named by the form
  // below the per-user subkey; 0 when none is stored. Positions of 0 or below are not stored.
  int SplitterPosition(std::string_view formName, std::string_view splitterName);
  void SetSplitterPosition(std::string_view formName, std::string_view splitterName, int value);
  // The position the splitter had when the window last closed (value name + "BC").
  int SplitterPositionBeforeClose(std::string_view formName, std::string_view splitterName);
  void SetSplitterPositionBeforeClose(std::string_view formName, std::string_view splitterName,
                                      int value);

  // The way to the data database for the two rights below; the session that owns the data
  // module gives it.
  void SetDataQuery(DataValueQuery query) { dataQuery_ = std::move(query); }
  // Whether the ERP user UsuarioCodigo may not copy grid contents, and whether sales history is
  // shown to them: true only when tbl_usuario holds 1. Without a way to the data database, or
  // when the query fails, std::runtime_error.
  bool BloqueiaCopiaGrid();
  bool ExibeHistoricoVenda();

 private:
  static constexpr std::string_view kImportaNFe = "ImportaNFe";

  std::string Section(UsuarioKey key);
  static std::string EmpresaValueName(std::string_view baseName, int empresa);
  template <typename T>
  static Property<T> WithKey(const Property<T>& property, std::string_view key) {
    Property<T> row = property;
    row.Key = key;
    return row;
  }
  bool DataFlag(std::string_view sql);

  DataValueQuery dataQuery_;
};

}  // namespace config
