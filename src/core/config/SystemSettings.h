#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "config/IniFile.h"
#include "config/MemoryStore.h"
#include "config/PropertyAccess.h"
#include "config/SistemaProperties.h"

namespace config {

// Section "Sistema" of the configuration file (rows in SistemaProperties.h) and the list of
// connection profiles, which are all the other sections.
class SystemSettings {
 public:
  SystemSettings(platform::FileSystem& files, std::string fileName);

  // Reads may write: some rules repair the stored value (see ReadRule).
  template <typename T>
  auto Get(const Property<T>& property) {
    return ReadProperty(StoreFor(property), kSection, property);
  }
  template <typename T>
  void Set(const Property<T>& property, std::type_identity_t<T> value) {
    WriteProperty(StoreFor(property), kSection, property, value);
  }

  // The update server's API base address; an empty value is repaired in the file.
  std::string ServerRegistro() { return Get(FindRow(kSistemaStrings, "ServerRegistro")); }
  std::string PathBackup() { return Get(FindRow(kSistemaStrings, "PathBackup")); }

  // Every section name in file order except the first one that is "Sistema" without case.
  std::vector<std::string> ConnectionNameList() const;
  bool FindConnection(std::string_view name) const;
  // Erases the profile's section with all its keys.
  void RemoveConnection(std::string_view name);

 private:
  static constexpr std::string_view kSection = "Sistema";

  template <typename T>
  IniStore& StoreFor(const Property<T>& property) {
    if (property.Rule == ReadRule::MemoryOnly) return memory_;
    return ini_;
  }

  IniFile ini_;
  MemoryStore memory_;
};

}  // namespace config
