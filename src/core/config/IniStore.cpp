/*
 * Builds every typed read and write of IniStore on the two virtual calls, so a back end supplies
 * only ReadValue and WriteValue. Typed reads fetch the text with an empty default and leave the
 * fallback to the ValueText parsers. Currency reads and writes both use the locale's decimal
 * separator.
 */
#include "config/IniStore.h"

namespace config {

// A stored empty value still counts as present; only an absent one gives false.
bool IniStore::ValueExists(std::string_view section, std::string_view ident) const {
  return ReadValue(section, ident).has_value();
}

std::string IniStore::ReadString(std::string_view section, std::string_view ident,
                                 std::string_view defaultValue) const {
  // The default replaces only an absent value: a stored empty text comes back empty.
  return ReadValue(section, ident).value_or(std::string(defaultValue));
}

// An absent value reads as the empty text, which no typed rule accepts: the default follows.
int IniStore::ReadInteger(std::string_view section, std::string_view ident,
                          int defaultValue) const {
  return IntegerFromText(ReadString(section, ident, ""), defaultValue);
}

bool IniStore::ReadBool(std::string_view section, std::string_view ident, bool defaultValue) const {
  return BoolFromText(ReadString(section, ident, ""), defaultValue);
}

Currency IniStore::ReadCurrency(std::string_view section, std::string_view ident,
                                Currency defaultValue) const {
  // Text that CurrencyFromText cannot parse gives the default.
  return CurrencyFromText(ReadString(section, ident, ""), LocaleDecimalSeparator())
      .value_or(defaultValue);
}

void IniStore::WriteString(std::string_view section, std::string_view ident,
                           std::string_view value) {
  WriteValue(section, ident, value);
}

void IniStore::WriteInteger(std::string_view section, std::string_view ident, int value) {
  WriteValue(section, ident, IntegerText(value));
}

void IniStore::WriteBool(std::string_view section, std::string_view ident, bool value) {
  WriteValue(section, ident, BoolText(value));
}

void IniStore::WriteCurrency(std::string_view section, std::string_view ident, Currency value) {
  WriteValue(section, ident, CurrencyText(value, LocaleDecimalSeparator()));
}

}  // namespace config
