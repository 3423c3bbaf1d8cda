#pragma once

#include <string>
#include <string_view>

#include "config/EmpresaAccessors.h"

namespace config {

// The company, branch and period of a database user (rows kSystemEmpresa*): the subkey
// "Sistema" of the key "Sistema\" + usuarioNome. The one in use belongs to the data module,
// which makes it once for its database user name.
class SystemCompanySettings : public SettingsSection {
 public:
  SystemCompanySettings(UserSettingsStore store, std::string_view usuarioNome,
                        const platform::Clock& clock = platform::Clock::Default());
};

}  // namespace config
