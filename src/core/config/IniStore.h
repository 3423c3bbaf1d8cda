#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/ValueText.h"

namespace config {

// Text values in named sections, each read from and written to the back end at once: the
// configuration file, a key of the user-settings store, or memory. The typed reads and writes
// are the same for all of them (see ValueText.h); a read never fails, it gives the default.
class IniStore {
 public:
  virtual ~IniStore() = default;

  // The value as the back end's reading rules give it; nothing when the value is absent.
  virtual std::optional<std::string> ReadValue(std::string_view section,
                                               std::string_view ident) const = 0;
  virtual void WriteValue(std::string_view section, std::string_view ident,
                          std::string_view value) = 0;

  bool ValueExists(std::string_view section, std::string_view ident) const;

  std::string ReadString(std::string_view section, std::string_view ident,
                         std::string_view defaultValue) const;
  int ReadInteger(std::string_view section, std::string_view ident, int defaultValue) const;
  bool ReadBool(std::string_view section, std::string_view ident, bool defaultValue) const;
  Currency ReadCurrency(std::string_view section, std::string_view ident,
                        Currency defaultValue) const;

  void WriteString(std::string_view section, std::string_view ident, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view ident, int value);
  void WriteBool(std::string_view section, std::string_view ident, bool value);
  void WriteCurrency(std::string_view section, std::string_view ident, Currency value);

 protected:
  IniStore() = default;
  IniStore(const IniStore&) = default;
  IniStore& operator=(const IniStore&) = default;
};

}  // namespace config
