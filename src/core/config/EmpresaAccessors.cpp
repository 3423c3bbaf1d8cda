#include "config/EmpresaAccessors.h"

#include <utility>

#include "config/CriptoU.h"

namespace config {

std::string UsuarioSubkey(int ACodigo) {
  return "Usuario" + PadLeft(std::to_string(ACodigo), 4, '0');
}

SettingsSection::SettingsSection(UserSettingsStore AStore, std::string AKey,
                                 std::string_view ASection, const platform::Clock& AClock)
    : RegistryIniStore(std::move(AStore), std::move(AKey)), FSection(ASection), FClock(&AClock) {}

TCustomEmpresa::TCustomEmpresa(UserSettingsStore AStore, const std::string& AUsuario,
                               const platform::Clock& AClock)
    : SettingsSection(std::move(AStore), AUsuario, "Empresa", AClock), FUsuario(AUsuario) {}

TCustomPesquisa::TCustomPesquisa(UserSettingsStore AStore, const std::string& AUsuario)
    : RegistryIniStore(std::move(AStore), AUsuario + "\\Pesquisa") {}

}  // namespace config
