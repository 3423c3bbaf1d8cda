#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string_view>

#include "config/ValueText.h"

namespace config {

// How a property's stored value becomes what the program sees.
enum class ReadRule {
  Plain,                   // the stored value, else the default
  PositiveElseDefault,     // integers: the stored value when above 0, else the default
  RepairEmpty,             // an empty or absent value is replaced in the store by the default
  ReplaceLegacyHost,       // a former vendor server's bare host name is replaced by the default
  WriteDefaultWhenAbsent,  // an absent value is first stored as the default
  BelowExecutableFolder,   // the default is relative to the running executable's folder
  MemoryOnly,              // kept by the accessor for the program's run, never stored
};

// One row of a property table: the name the program knows it by, the key (INI key or registry
// value name) it is stored under, its default, its read rule and whether it may be written.
template <typename T>
struct Property {
  std::string_view Name;
  std::string_view Key;
  T Default;
  ReadRule Rule = ReadRule::Plain;
  bool HasSetter = true;
};

using StringProperty = Property<std::string_view>;
using IntegerProperty = Property<int>;
using BooleanProperty = Property<bool>;
using CurrencyProperty = Property<Currency>;

inline constexpr bool kNoSetter = false;

// The row of rows named name. Evaluated while compiling: an unknown name does not compile.
template <typename T, std::size_t N>
consteval const Property<T>& FindRow(const std::array<Property<T>, N>& rows,
                                     std::string_view name) {
  for (const Property<T>& row : rows) {
    if (row.Name == name) return row;
  }
  throw std::invalid_argument("unknown property");
}

}  // namespace config
