#include "config/RegistryIniStore.h"

#include <utility>

namespace config {

RegistryIniStore::RegistryIniStore(UserSettingsStore store, std::string key)
    : FStore(std::move(store)), FKey(std::move(key)) {
  FStore.CreateKey(FKey);
}

std::optional<std::string> RegistryIniStore::ReadValue(std::string_view section,
                                                       std::string_view ident) const {
  return FStore.ReadValue(SubKey(section), ident);
}

void RegistryIniStore::WriteValue(std::string_view section, std::string_view ident,
                                  std::string_view value) {
  FStore.WriteValue(SubKey(section), ident, value);
}

std::string RegistryIniStore::SubKey(std::string_view section) const {
  if (section.empty()) return FKey;
  if (FKey.empty()) return std::string(section);
  return FKey + "\\" + std::string(section);
}

}  // namespace config
