/*
 * Applies a property row's read rule around the store's typed reads, and sends every write through
 * one check of the row's setter flag. Each read first stores the default when the rule asks for
 * it, then reads. Only the string read acts on RepairEmpty, ReplaceLegacyHost and
 * BelowExecutableFolder, and only the integer read on PositiveElseDefault. The Store overloads
 * pick the typed write for the value's type.
 */
#include "config/PropertyAccess.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include "config/VendorConstants.h"
#include "platform/SystemPaths.h"

namespace config {
namespace {

void Store(IniStore& s, std::string_view section, std::string_view key, std::string_view value) {
  s.WriteString(section, key, value);
}
void Store(IniStore& s, std::string_view section, std::string_view key, int value) {
  s.WriteInteger(section, key, value);
}
void Store(IniStore& s, std::string_view section, std::string_view key, bool value) {
  s.WriteBool(section, key, value);
}
void Store(IniStore& s, std::string_view section, std::string_view key, Currency value) {
  s.WriteCurrency(section, key, value);
}

template <typename T>
void StoreDefaultWhenAbsent(IniStore& s, std::string_view section, const Property<T>& p) {
  // This runs before the read, so the read that follows finds the default just stored; a present
  // empty value is left as it is.
  if (p.Rule == ReadRule::WriteDefaultWhenAbsent && !s.ValueExists(section, p.Key)) {
    Store(s, section, p.Key, p.Default);
  }
}

template <typename T, typename V>
void Write(IniStore& s, std::string_view section, const Property<T>& p, V value) {
  // The check comes before Store, so a row without a setter never touches the store.
  if (!p.HasSetter) {
    throw std::logic_error("A propriedade " + std::string(p.Name) + " não pode ser gravada");
  }
  Store(s, section, p.Key, value);
}

bool IsLegacyHost(std::string_view value) {
  return std::find(kLegacyWebHosts.begin(), kLegacyWebHosts.end(), value) != kLegacyWebHosts.end();
}

}  // namespace

std::string ReadProperty(IniStore& store, std::string_view section,
                         const StringProperty& property) {
  StoreDefaultWhenAbsent(store, section, property);
  std::string fallback(property.Default);
  // Only the fallback gets the executable's folder in front; a stored path is returned unchanged.
  if (property.Rule == ReadRule::BelowExecutableFolder) {
    fallback.insert(0, platform::FolderOf(platform::ExecutablePath()));
  }
  const std::optional<std::string> stored = store.ReadValue(section, property.Key);
  // RepairEmpty treats absent and empty alike through value_or(""), and ReplaceLegacyHost needs
  // the whole stored text to equal an entry of kLegacyWebHosts exactly. Either case writes the
  // fallback back, so the next read finds it stored.
  if ((property.Rule == ReadRule::RepairEmpty && stored.value_or("").empty()) ||
      (property.Rule == ReadRule::ReplaceLegacyHost && stored && IsLegacyHost(*stored))) {
    store.WriteString(section, property.Key, fallback);
    return fallback;
  }
  return stored.value_or(fallback);
}

int ReadProperty(IniStore& store, std::string_view section, const IntegerProperty& property) {
  StoreDefaultWhenAbsent(store, section, property);
  const int value = store.ReadInteger(section, property.Key, property.Default);
  // With default -1, a stored 5 gives 5, while a stored 0, a negative number or unparsable text
  // gives -1.
  return property.Rule == ReadRule::PositiveElseDefault && value <= 0 ? property.Default : value;
}

bool ReadProperty(IniStore& store, std::string_view section, const BooleanProperty& property) {
  StoreDefaultWhenAbsent(store, section, property);
  return store.ReadBool(section, property.Key, property.Default);
}

Currency ReadProperty(IniStore& store, std::string_view section, const CurrencyProperty& property) {
  StoreDefaultWhenAbsent(store, section, property);
  return store.ReadCurrency(section, property.Key, property.Default);
}

void WriteProperty(IniStore& store, std::string_view section, const StringProperty& property,
                   std::string_view value) {
  Write(store, section, property, value);
}

void WriteProperty(IniStore& store, std::string_view section, const IntegerProperty& property,
                   int value) {
  Write(store, section, property, value);
}

void WriteProperty(IniStore& store, std::string_view section, const BooleanProperty& property,
                   bool value) {
  Write(store, section, property, value);
}

void WriteProperty(IniStore& store, std::string_view section, const CurrencyProperty& property,
                   Currency value) {
  Write(store, section, property, value);
}

}  // namespace config
