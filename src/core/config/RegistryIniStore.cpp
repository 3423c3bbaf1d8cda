#include "config/RegistryIniStore.h"

#include <utility>

namespace config {

RegistryIniStore::RegistryIniStore(UserSettingsStore AStore, std::string AKey)
    : FStore(std::move(AStore)), FKey(std::move(AKey)) {
  FStore.CreateKey(FKey);
}

std::optional<std::string> RegistryIniStore::ReadValue(std::string_view ASection,
                                                       std::string_view AIdent) const {
  return FStore.ReadValue(SubKey(ASection), AIdent);
}

void RegistryIniStore::WriteValue(std::string_view ASection, std::string_view AIdent,
                                  std::string_view AValue) {
  FStore.WriteValue(SubKey(ASection), AIdent, AValue);
}

std::string RegistryIniStore::SubKey(std::string_view ASection) const {
  if (ASection.empty()) return FKey;
  if (FKey.empty()) return std::string(ASection);
  return FKey + "\\" + std::string(ASection);
}

}  // namespace config
