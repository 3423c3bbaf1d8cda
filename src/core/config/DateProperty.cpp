#include "config/DateProperty.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace config {

Date ReadProperty(IniStore& AStore, std::string_view ASection, const DateProperty& AProperty,
                  const platform::Clock& AClock) {
  const Date fallback = AProperty.Default == YearDay::First ? FirstDayOfYear(AClock.Now())
                                                            : LastDayOfYear(AClock.Now());
  if (AProperty.Rule == ReadRule::WriteDefaultWhenAbsent &&
      !AStore.ValueExists(ASection, AProperty.Key)) {
    WriteProperty(AStore, ASection, AProperty, fallback);
  }
  const std::optional<std::string> stored = AStore.ReadValue(ASection, AProperty.Key);
  if (!stored) return fallback;
  const std::optional<Date> date = DateFromText(*stored);
  if (!date) throw DateConversionError("'" + *stored + "' não é uma data válida");
  return *date;
}

void WriteProperty(IniStore& AStore, std::string_view ASection, const DateProperty& AProperty,
                   Date AValue) {
  if (!AProperty.HasSetter) {
    throw std::logic_error("A propriedade " + std::string(AProperty.Name) +
                           " não pode ser gravada");
  }
  AStore.WriteString(ASection, AProperty.Key, DateText(AValue));
}

}  // namespace config
