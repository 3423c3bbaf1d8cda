/*
 * Maps each section to a path under the accessor's key and forwards reads and writes to
 * UserSettingsStore with it.
 */
#include "config/RegistryIniStore.h"

#include <utility>

namespace config {

RegistryIniStore::RegistryIniStore(UserSettingsStore store, std::string key)
    : store_(std::move(store)), key_(std::move(key)) {
  store_.CreateKey(key_);
}

std::optional<std::string> RegistryIniStore::ReadValue(std::string_view section,
                                                       std::string_view ident) const {
  return store_.ReadValue(SubKey(section), ident);
}

void RegistryIniStore::WriteValue(std::string_view section, std::string_view ident,
                                  std::string_view value) {
  store_.WriteValue(SubKey(section), ident, value);
}

std::string RegistryIniStore::SubKey(std::string_view section) const {
  // Key A and section B give A\B; with an empty key the section alone is the path.
  if (section.empty()) return key_;
  if (key_.empty()) return std::string(section);
  return key_ + "\\" + std::string(section);
}

}  // namespace config
