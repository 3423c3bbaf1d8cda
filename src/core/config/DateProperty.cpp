/*
 * Reads and writes date rows of an IniStore as short-date text. A read works out the default day
 * from the clock, stores it when the row's rule asks and the key is missing, then reads back and
 * parses what the store holds.
 */
#include "config/DateProperty.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace config {

Date ReadProperty(IniStore& store, std::string_view section, const DateProperty& property,
                  const platform::Clock& clock) {
  const Date fallback =
      property.Default == YearDay::First ? FirstDayOfYear(clock.Now()) : LastDayOfYear(clock.Now());
  if (property.Rule == ReadRule::WriteDefaultWhenAbsent &&
      !store.ValueExists(section, property.Key)) {
    WriteProperty(store, section, property, fallback);
  }
  const std::optional<std::string> stored = store.ReadValue(section, property.Key);
  if (!stored) return fallback;
  const std::optional<Date> date = DateFromText(*stored);
  if (!date) throw DateConversionError("'" + *stored + "' não é uma data válida");
  return *date;
}

void WriteProperty(IniStore& store, std::string_view section, const DateProperty& property,
                   Date value) {
  // Refuses every write of a row without a setter, the default write made by a read included.
  if (!property.HasSetter) {
    throw std::logic_error("A propriedade " + std::string(property.Name) + " não pode ser gravada");
  }
  store.WriteString(section, property.Key, DateText(value));
}

}  // namespace config
