/*
 * Sets up one database user's company settings at key "Sistema\" + usuarioNome, subkey "Sistema",
 * and passes the clock on to SettingsSection.
 */
#include "config/SystemEmpresa.h"

#include <utility>

namespace config {

SystemCompanySettings::SystemCompanySettings(UserSettingsStore store, std::string_view usuarioNome,
                                             const platform::Clock& clock)
    : SettingsSection(std::move(store), "Sistema\\" + std::string(usuarioNome), "Sistema", clock) {}

}  // namespace config
