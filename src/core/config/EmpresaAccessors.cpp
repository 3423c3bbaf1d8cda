/*
 * Builds the per-user subkey name and the company and search accessors, which open their settings
 * key through RegistryIniStore: the company one reads the section "Empresa" of the user's subkey,
 * the search one works in that subkey's child "Pesquisa".
 */
#include "config/EmpresaAccessors.h"

#include <utility>

#include "config/Cripto.h"

namespace config {

std::string UsuarioSubkey(int codigo) {
  return "Usuario" + PadLeft(std::to_string(codigo), 4, '0');
}

SettingsSection::SettingsSection(UserSettingsStore store, std::string key, std::string_view section,
                                 const platform::Clock& clock)
    : RegistryIniStore(std::move(store), std::move(key)), section_(section), clock_(&clock) {}

CompanySettings::CompanySettings(UserSettingsStore store, const std::string& usuario,
                                 const platform::Clock& clock)
    : SettingsSection(std::move(store), usuario, "Empresa", clock), usuario_(usuario) {}

SearchSettings::SearchSettings(UserSettingsStore store, const std::string& usuario)
    : RegistryIniStore(std::move(store), usuario + "\\Pesquisa") {}

}  // namespace config
