#include "config/SystemEmpresa.h"

#include <utility>

namespace config {

TSystemEmpresa::TSystemEmpresa(UserSettingsStore AStore, std::string_view AUsuarioNome,
                               const platform::Clock& AClock)
    : SettingsSection(std::move(AStore), "Sistema\\" + std::string(AUsuarioNome), "Sistema",
                      AClock) {}

}  // namespace config
