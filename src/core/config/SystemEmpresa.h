#pragma once

#include <string>
#include <string_view>

#include "config/EmpresaAccessors.h"

namespace config {

// The company, branch and period of a database user (rows kSystemEmpresa*): the subkey
// "Sistema" of the key "Sistema\" + AUsuarioNome. The data module's database user name
// chooses it; one is enough for a program's run, and its owner creates it.
class TSystemEmpresa : public SettingsSection {
 public:
  TSystemEmpresa(UserSettingsStore AStore, std::string_view AUsuarioNome,
                 const platform::Clock& AClock = platform::Clock::Default());
};

}  // namespace config
