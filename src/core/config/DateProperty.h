#pragma once

#include <string_view>

#include "config/DateText.h"
#include "config/IniStore.h"
#include "config/Property.h"
#include "platform/Clock.h"

// Date rows of the registry accessors: stored as text by the rule of DateText.h, their default
// a day of the current year.
namespace config {

enum class YearDay {
  First,  // 1 January
  Last,   // 31 December
};

// Rules used: Plain and WriteDefaultWhenAbsent.
using DateProperty = Property<YearDay>;

// The stored date, else the default day of the clock's current year. A stored text that is no
// date raises DateConversionError naming it.
Date ReadProperty(IniStore& store, std::string_view section, const DateProperty& property,
                  const platform::Clock& clock);
// Writes the date without time.
void WriteProperty(IniStore& store, std::string_view section, const DateProperty& property,
                   Date value);

}  // namespace config
