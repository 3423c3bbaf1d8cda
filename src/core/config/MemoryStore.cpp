/*
 * Keeps settings in a flat list of entries searched in order, matching section and ident with
 * text::SameText. A write updates the first match in place or appends a new entry, so names that
 * SameText treats as equal share one entry, which keeps the spelling of its first write.
 */
#include "config/MemoryStore.h"

#include <algorithm>

#include "text/Text.h"

namespace config {

std::optional<std::string> MemoryStore::ReadValue(std::string_view section,
                                                  std::string_view ident) const {
  const auto entry = Find(section, ident);
  if (entry == entries_.end()) return std::nullopt;
  return entry->Value;
}

void MemoryStore::WriteValue(std::string_view section, std::string_view ident,
                             std::string_view value) {
  if (const auto entry = Find(section, ident); entry != entries_.end()) {
    // Find returns a const iterator, so it is turned into an index to change the entry.
    entries_[static_cast<std::size_t>(entry - entries_.begin())].Value = value;
  } else {
    entries_.push_back({std::string(section), std::string(ident), std::string(value)});
  }
}

std::vector<MemoryStore::Entry>::const_iterator MemoryStore::Find(std::string_view section,
                                                                  std::string_view ident) const {
  return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return text::SameText(e.Section, section) && text::SameText(e.Ident, ident);
  });
}

}  // namespace config
