#include "config/MemoryStore.h"

#include <algorithm>

#include "text/Text.h"

namespace config {

std::optional<std::string> MemoryStore::ReadValue(std::string_view ASection,
                                                  std::string_view AIdent) const {
  const auto entry = Find(ASection, AIdent);
  if (entry == FEntries.end()) return std::nullopt;
  return entry->Value;
}

void MemoryStore::WriteValue(std::string_view ASection, std::string_view AIdent,
                             std::string_view AValue) {
  if (const auto entry = Find(ASection, AIdent); entry != FEntries.end()) {
    FEntries[static_cast<std::size_t>(entry - FEntries.begin())].Value = AValue;
  } else {
    FEntries.push_back({std::string(ASection), std::string(AIdent), std::string(AValue)});
  }
}

std::vector<MemoryStore::Entry>::const_iterator MemoryStore::Find(std::string_view ASection,
                                                                  std::string_view AIdent) const {
  return std::find_if(FEntries.begin(), FEntries.end(), [&](const Entry& e) {
    return text::SameText(e.Section, ASection) && text::SameText(e.Ident, AIdent);
  });
}

}  // namespace config
