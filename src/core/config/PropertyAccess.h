#pragma once

#include <string>
#include <string_view>

#include "config/IniStore.h"
#include "config/Property.h"

// Reading and writing one property row in a section of a store, applying its read rule. The
// accessors (SystemSettings, Profiles, UserSettings) only choose the store and the section.
namespace config {

std::string ReadProperty(IniStore& store, std::string_view section, const StringProperty& property);
int ReadProperty(IniStore& store, std::string_view section, const IntegerProperty& property);
bool ReadProperty(IniStore& store, std::string_view section, const BooleanProperty& property);
Currency ReadProperty(IniStore& store, std::string_view section, const CurrencyProperty& property);

// A row without a setter raises std::logic_error: writing it is a programming error.
void WriteProperty(IniStore& store, std::string_view section, const StringProperty& property,
                   std::string_view value);
void WriteProperty(IniStore& store, std::string_view section, const IntegerProperty& property,
                   int value);
void WriteProperty(IniStore& store, std::string_view section, const BooleanProperty& property,
                   bool value);
void WriteProperty(IniStore& store, std::string_view section, const CurrencyProperty& property,
                   Currency value);

}  // namespace config
