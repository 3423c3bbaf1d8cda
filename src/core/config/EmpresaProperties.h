#pragma once

#include <array>

#include "config/DateProperty.h"
#include "config/Property.h"

// The properties of the company accessors, one row each. They belong to the ERP program; the
// updater carries them so that the user's settings keep one shared layout.
namespace config {

// CompanySettings: the subkey "Empresa" of the per-user key. Empresa, Estab, POSNumber and
// FiltraItem are the ones in use during the ERP's run and are never stored.
inline constexpr auto kEmpresaIntegers = std::to_array<IntegerProperty>({
    {"EmpresaInicio", "Empresa", 1},
    {"EstabInicio", "Estab", 1},
    {"Modo", "Modo", 0},
    {"Empresa", "Empresa", 0, ReadRule::MemoryOnly},
    {"Estab", "Estab", 0, ReadRule::MemoryOnly},
    {"POSNumber", "POSNumber", 0, ReadRule::MemoryOnly},
});
inline constexpr auto kEmpresaBooleans = std::to_array<BooleanProperty>({
    {"FiltraItem", "FiltraItem", false, ReadRule::MemoryOnly},
});
inline constexpr auto kEmpresaDates = std::to_array<DateProperty>({
    {"DataInicial", "DataInicial", YearDay::First},
    {"DataFinal", "DataFinal", YearDay::Last},
});

// SearchSettings: one subkey per search grid below "Pesquisa" of the per-user key.
inline constexpr auto kPesquisaStrings = std::to_array<StringProperty>({
    {"Column", "Column", ""},
});
inline constexpr auto kPesquisaIntegers = std::to_array<IntegerProperty>({
    {"SortOrder", "SortOrder", 1},
    {"SortType", "SortType", 0},
});

// SystemCompanySettings: the subkey "Sistema" of the database user's key. A missing date is stored
// as its default at the first read.
inline constexpr auto kSystemEmpresaIntegers = std::to_array<IntegerProperty>({
    {"Empresa", "Empresa", 1},
    {"Filial", "Estab", 1},
    {"Modo", "Modo", 0},
    {"POSNumber", "POSNumber", 0, ReadRule::MemoryOnly},
});
inline constexpr auto kSystemEmpresaDates = std::to_array<DateProperty>({
    {"DataFinal", "DataFinal", YearDay::Last, ReadRule::WriteDefaultWhenAbsent},
    {"DataInicial", "DataInicial", YearDay::First, ReadRule::WriteDefaultWhenAbsent},
});

}  // namespace config
