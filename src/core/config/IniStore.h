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
  virtual std::optional<std::string> ReadValue(std::string_view ASection,
                                               std::string_view AIdent) const = 0;
  virtual void WriteValue(std::string_view ASection, std::string_view AIdent,
                          std::string_view AValue) = 0;

  bool ValueExists(std::string_view ASection, std::string_view AIdent) const;

  std::string ReadString(std::string_view ASection, std::string_view AIdent,
                         std::string_view ADefault) const;
  int ReadInteger(std::string_view ASection, std::string_view AIdent, int ADefault) const;
  bool ReadBool(std::string_view ASection, std::string_view AIdent, bool ADefault) const;
  Currency ReadCurrency(std::string_view ASection, std::string_view AIdent,
                        Currency ADefault) const;

  void WriteString(std::string_view ASection, std::string_view AIdent, std::string_view AValue);
  void WriteInteger(std::string_view ASection, std::string_view AIdent, int AValue);
  void WriteBool(std::string_view ASection, std::string_view AIdent, bool AValue);
  void WriteCurrency(std::string_view ASection, std::string_view AIdent, Currency AValue);

 protected:
  IniStore() = default;
  IniStore(const IniStore&) = default;
  IniStore& operator=(const IniStore&) = default;
};

}  // namespace config
