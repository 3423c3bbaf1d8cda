#pragma once

#include <string>
#include <string_view>

#include "config/IniStore.h"
#include "config/Property.h"

// Reading and writing one property row in a section of a store, applying its read rule. The
// accessors (TSystem, TConexao, TUsuario) only choose the store and the section.
namespace config {

std::string ReadProperty(IniStore& AStore, std::string_view ASection,
                         const StringProperty& AProperty);
int ReadProperty(IniStore& AStore, std::string_view ASection, const IntegerProperty& AProperty);
bool ReadProperty(IniStore& AStore, std::string_view ASection, const BooleanProperty& AProperty);
Currency ReadProperty(IniStore& AStore, std::string_view ASection,
                      const CurrencyProperty& AProperty);

// A row without a setter raises std::logic_error: writing it is a programming error.
void WriteProperty(IniStore& AStore, std::string_view ASection, const StringProperty& AProperty,
                   std::string_view AValue);
void WriteProperty(IniStore& AStore, std::string_view ASection, const IntegerProperty& AProperty,
                   int AValue);
void WriteProperty(IniStore& AStore, std::string_view ASection, const BooleanProperty& AProperty,
                   bool AValue);
void WriteProperty(IniStore& AStore, std::string_view ASection, const CurrencyProperty& AProperty,
                   Currency AValue);

}  // namespace config
