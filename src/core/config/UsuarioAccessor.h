#pragma once

#include <array>
#include <string>
#include <string_view>

#include "config/Property.h"
#include "config/RegistryIniStore.h"

namespace config {

// Values of the subkey "Conexao": the profile this user chose last and the ERP user code,
// which names the per-user subkey (see UsuarioSubkey).
inline constexpr auto kUsuarioConexaoStrings = std::to_array<StringProperty>({
    {"ConexaoSelecionada", "ConexaoSelecionada", ""},
});
inline constexpr auto kUsuarioConexaoIntegers = std::to_array<IntegerProperty>({
    {"UsuarioCodigo", "UsuarioCodigo", 1},
});

// The settings of the current user of this machine, at the root of the user-settings store.
class TUsuario : public RegistryIniStore {
 public:
  explicit TUsuario(UserSettingsStore AStore);

  std::string ConexaoSelecionada();
  void SetConexaoSelecionada(std::string_view AValue);
  int UsuarioCodigo();
  void SetUsuarioCodigo(int AValue);
};

}  // namespace config
