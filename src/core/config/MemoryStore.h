#pragma once

#include <vector>

#include "config/IniStore.h"

namespace config {

// Settings that live only as long as the program, with the same reading rules as the stored
// ones (names without case).
class MemoryStore : public IniStore {
 public:
  std::optional<std::string> ReadValue(std::string_view section,
                                       std::string_view ident) const override;
  void WriteValue(std::string_view section, std::string_view ident,
                  std::string_view value) override;

 private:
  struct Entry {
    std::string Section;
    std::string Ident;
    std::string Value;
  };
  std::vector<Entry>::const_iterator Find(std::string_view section, std::string_view ident) const;

  std::vector<Entry> entries_;
};

}  // namespace config
