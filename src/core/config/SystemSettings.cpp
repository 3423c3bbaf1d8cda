/*
 * Treats every section of the configuration file other than "Sistema" as a connection profile,
 * with ini_ supplying the section names. FindConnection builds the whole list again on each call
 * and compares names with text::SameText.
 */
#include "config/SystemSettings.h"

#include <algorithm>
#include <utility>

#include "text/Text.h"

namespace config {

SystemSettings::SystemSettings(platform::FileSystem& files, std::string fileName)
    : ini_(files, std::move(fileName)) {}

std::vector<std::string> SystemSettings::ConnectionNameList() const {
  std::vector<std::string> names = ini_.ReadSections();
  const auto sistema = std::find_if(names.begin(), names.end(), [](const std::string& name) {
    return text::SameText(name, kSection);
  });
  // Only the first match is erased, so the returned list keeps file order without that one
  // section.
  if (sistema != names.end()) names.erase(sistema);
  return names;
}

bool SystemSettings::FindConnection(std::string_view name) const {
  const std::vector<std::string> names = ConnectionNameList();
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& listed) { return text::SameText(listed, name); });
}

void SystemSettings::RemoveConnection(std::string_view name) {
  // The name goes to EraseSection as given, without being checked against the list first.
  ini_.EraseSection(name);
}

}  // namespace config
