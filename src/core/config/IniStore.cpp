#include "config/IniStore.h"

namespace config {

bool IniStore::ValueExists(std::string_view ASection, std::string_view AIdent) const {
  return ReadValue(ASection, AIdent).has_value();
}

std::string IniStore::ReadString(std::string_view ASection, std::string_view AIdent,
                                 std::string_view ADefault) const {
  return ReadValue(ASection, AIdent).value_or(std::string(ADefault));
}

// An absent value reads as the empty text, which no typed rule accepts: the default follows.
int IniStore::ReadInteger(std::string_view ASection, std::string_view AIdent, int ADefault) const {
  return IntegerFromText(ReadString(ASection, AIdent, ""), ADefault);
}

bool IniStore::ReadBool(std::string_view ASection, std::string_view AIdent, bool ADefault) const {
  return BoolFromText(ReadString(ASection, AIdent, ""), ADefault);
}

Currency IniStore::ReadCurrency(std::string_view ASection, std::string_view AIdent,
                                Currency ADefault) const {
  return CurrencyFromText(ReadString(ASection, AIdent, ""), LocaleDecimalSeparator())
      .value_or(ADefault);
}

void IniStore::WriteString(std::string_view ASection, std::string_view AIdent,
                           std::string_view AValue) {
  WriteValue(ASection, AIdent, AValue);
}

void IniStore::WriteInteger(std::string_view ASection, std::string_view AIdent, int AValue) {
  WriteValue(ASection, AIdent, IntegerText(AValue));
}

void IniStore::WriteBool(std::string_view ASection, std::string_view AIdent, bool AValue) {
  WriteValue(ASection, AIdent, BoolText(AValue));
}

void IniStore::WriteCurrency(std::string_view ASection, std::string_view AIdent, Currency AValue) {
  WriteValue(ASection, AIdent, CurrencyText(AValue, LocaleDecimalSeparator()));
}

}  // namespace config
