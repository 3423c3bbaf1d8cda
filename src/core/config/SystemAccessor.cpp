/*
 * Treats every section of the configuration file other than "Sistema" as a connection profile,
 * taking the section names from FIni. FindConnection builds that whole list again on each call.
 */
#include "config/SystemAccessor.h"

#include <algorithm>
#include <utility>

#include "text/Text.h"

namespace config {

TSystem::TSystem(platform::FileSystem& files, std::string fileName)
    : FIni(files, std::move(fileName)) {}

std::vector<std::string> TSystem::ConnectionNameList() const {
  std::vector<std::string> names = FIni.ReadSections();
  const auto sistema = std::find_if(names.begin(), names.end(), [](const std::string& name) {
    return text::SameText(name, kSection);
  });
  // Only the first section matching "Sistema" by text::SameText is dropped.
  if (sistema != names.end()) names.erase(sistema);
  return names;
}

bool TSystem::FindConnection(std::string_view name) const {
  const std::vector<std::string> names = ConnectionNameList();
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& listed) { return text::SameText(listed, name); });
}

void TSystem::RemoveConnection(std::string_view name) {
  // The name is handed to EraseSection as given; it is not looked up in the list first.
  FIni.EraseSection(name);
}

}  // namespace config
