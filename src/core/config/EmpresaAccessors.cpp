#include "config/EmpresaAccessors.h"

#include <utility>

#include "config/CriptoU.h"

namespace config {

std::string UsuarioSubkey(int ACodigo) {
  return "Usuario" + PadLeft(std::to_string(ACodigo), 4, '0');
}

TCustomEmpresa::TCustomEmpresa(UserSettingsStore AStore, const std::string& AUsuario)
    : RegistryIniStore(std::move(AStore), AUsuario) {}

TCustomPesquisa::TCustomPesquisa(UserSettingsStore AStore, const std::string& AUsuario)
    : RegistryIniStore(std::move(AStore), AUsuario + "\\Pesquisa") {}

}  // namespace config
