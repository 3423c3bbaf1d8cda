#include "config/SystemAccessor.h"

#include <algorithm>
#include <utility>

#include "text/Text.h"

namespace config {

TSystem::TSystem(platform::FileSystem& AFiles, std::string AFileName)
    : FIni(AFiles, std::move(AFileName)) {}

std::vector<std::string> TSystem::ConnectionNameList() const {
  std::vector<std::string> names = FIni.ReadSections();
  const auto sistema = std::find_if(names.begin(), names.end(), [](const std::string& name) {
    return text::SameText(name, kSection);
  });
  if (sistema != names.end()) names.erase(sistema);
  return names;
}

bool TSystem::FindConnection(std::string_view AName) const {
  const std::vector<std::string> names = ConnectionNameList();
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& name) { return text::SameText(name, AName); });
}

void TSystem::RemoveConnection(std::string_view AName) {
  FIni.EraseSection(AName);
}

}  // namespace config
