#pragma once

#include <string>

#include "config/IniStore.h"
#include "config/UserSettingsStore.h"

namespace config {

// A key of the user-settings store seen as an INI file, as the ERP's registry accessors use
// it: a section is a subkey of this key (the empty section is the key itself) and an ident is
// a value in it. Opening the accessor creates its key.
class RegistryIniStore : public IniStore {
 public:
  RegistryIniStore(UserSettingsStore AStore, std::string AKey);

  const std::string& Key() const { return FKey; }

  std::optional<std::string> ReadValue(std::string_view ASection,
                                       std::string_view AIdent) const override;
  void WriteValue(std::string_view ASection, std::string_view AIdent,
                  std::string_view AValue) override;

 private:
  std::string SubKey(std::string_view ASection) const;

  UserSettingsStore FStore;
  std::string FKey;
};

}  // namespace config
