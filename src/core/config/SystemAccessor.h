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
class TSystem {
 public:
  TSystem(platform::FileSystem& AFiles, std::string AFileName);

  // Reads may write: some rules repair the stored value (see ReadRule).
  template <typename T>
  auto Get(const Property<T>& AProperty) {
    return ReadProperty(StoreFor(AProperty), kSection, AProperty);
  }
  template <typename T>
  void Set(const Property<T>& AProperty, std::type_identity_t<T> AValue) {
    WriteProperty(StoreFor(AProperty), kSection, AProperty, AValue);
  }

  // The update server's API base address; an empty value is repaired in the file.
  std::string ServerRegistro() { return Get(FindRow(kSistemaStrings, "ServerRegistro")); }
  std::string PathBackup() { return Get(FindRow(kSistemaStrings, "PathBackup")); }

  // Every section name in file order except the first one that is "Sistema" without case.
  std::vector<std::string> ConnectionNameList() const;
  bool FindConnection(std::string_view AName) const;
  // Erases the profile's section with all its keys.
  void RemoveConnection(std::string_view AName);

 private:
  static constexpr std::string_view kSection = "Sistema";

  template <typename T>
  IniStore& StoreFor(const Property<T>& AProperty) {
    if (AProperty.Rule == ReadRule::MemoryOnly) return FMemory;
    return FIni;
  }

  IniFile FIni;
  MemoryStore FMemory;
};

}  // namespace config
