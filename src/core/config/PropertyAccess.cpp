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
  if (p.Rule == ReadRule::WriteDefaultWhenAbsent && !s.ValueExists(section, p.Key)) {
    Store(s, section, p.Key, p.Default);
  }
}

template <typename T, typename V>
void Write(IniStore& s, std::string_view section, const Property<T>& p, V value) {
  if (!p.HasSetter) {
    throw std::logic_error("A propriedade " + std::string(p.Name) + " não pode ser gravada");
  }
  Store(s, section, p.Key, value);
}

bool IsLegacyHost(std::string_view value) {
  return std::find(kLegacyWebHosts.begin(), kLegacyWebHosts.end(), value) != kLegacyWebHosts.end();
}

}  // namespace

std::string ReadProperty(IniStore& AStore, std::string_view ASection,
                         const StringProperty& AProperty) {
  StoreDefaultWhenAbsent(AStore, ASection, AProperty);
  std::string fallback(AProperty.Default);
  if (AProperty.Rule == ReadRule::BelowExecutableFolder) {
    fallback.insert(0, platform::FolderOf(platform::ExecutablePath()));
  }
  const std::optional<std::string> stored = AStore.ReadValue(ASection, AProperty.Key);
  if ((AProperty.Rule == ReadRule::RepairEmpty && stored.value_or("").empty()) ||
      (AProperty.Rule == ReadRule::ReplaceLegacyHost && stored && IsLegacyHost(*stored))) {
    AStore.WriteString(ASection, AProperty.Key, fallback);
    return fallback;
  }
  return stored.value_or(fallback);
}

int ReadProperty(IniStore& AStore, std::string_view ASection, const IntegerProperty& AProperty) {
  StoreDefaultWhenAbsent(AStore, ASection, AProperty);
  const int value = AStore.ReadInteger(ASection, AProperty.Key, AProperty.Default);
  return AProperty.Rule == ReadRule::PositiveElseDefault && value <= 0 ? AProperty.Default : value;
}

bool ReadProperty(IniStore& AStore, std::string_view ASection, const BooleanProperty& AProperty) {
  StoreDefaultWhenAbsent(AStore, ASection, AProperty);
  return AStore.ReadBool(ASection, AProperty.Key, AProperty.Default);
}

Currency ReadProperty(IniStore& AStore, std::string_view ASection,
                      const CurrencyProperty& AProperty) {
  StoreDefaultWhenAbsent(AStore, ASection, AProperty);
  return AStore.ReadCurrency(ASection, AProperty.Key, AProperty.Default);
}

void WriteProperty(IniStore& AStore, std::string_view ASection, const StringProperty& AProperty,
                   std::string_view AValue) {
  Write(AStore, ASection, AProperty, AValue);
}

void WriteProperty(IniStore& AStore, std::string_view ASection, const IntegerProperty& AProperty,
                   int AValue) {
  Write(AStore, ASection, AProperty, AValue);
}

void WriteProperty(IniStore& AStore, std::string_view ASection, const BooleanProperty& AProperty,
                   bool AValue) {
  Write(AStore, ASection, AProperty, AValue);
}

void WriteProperty(IniStore& AStore, std::string_view ASection, const CurrencyProperty& AProperty,
                   Currency AValue) {
  Write(AStore, ASection, AProperty, AValue);
}

}  // namespace config
