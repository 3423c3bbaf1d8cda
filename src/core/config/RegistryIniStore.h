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
  RegistryIniStore(UserSettingsStore store, std::string key);

  const std::string& Key() const { return key_; }

  std::optional<std::string> ReadValue(std::string_view section,
                                       std::string_view ident) const override;
  void WriteValue(std::string_view section, std::string_view ident,
                  std::string_view value) override;

 private:
  std::string SubKey(std::string_view section) const;

  UserSettingsStore store_;
  std::string key_;
};

}  // namespace config
