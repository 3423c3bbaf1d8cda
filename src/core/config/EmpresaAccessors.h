#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "config/DateProperty.h"
#include "config/EmpresaProperties.h"
#include "config/MemoryStore.h"
#include "config/PropertyAccess.h"
#include "config/RegistryIniStore.h"
#include "platform/Clock.h"

namespace config {

// The per-user subkey of ERP user codigo: "Usuario" and the code made four characters wide
// with PadLeft (1 gives Usuario0001, 12345 gives Usuario1234).
std::string UsuarioSubkey(int codigo);

// One subkey of a settings key read through property rows: the company accessors keep all
// their values in one such subkey, and some only in memory for the program's run.
class SettingsSection : public RegistryIniStore {
 public:
  template <typename T>
  auto Get(const Property<T>& property) {
    return ReadProperty(StoreFor(property), section_, property);
  }
  template <typename T>
  void Set(const Property<T>& property, std::type_identity_t<T> value) {
    WriteProperty(StoreFor(property), section_, property, value);
  }
  // A stored text that is no date raises DateConversionError.
  Date Get(const DateProperty& property) {
    return ReadProperty(*this, section_, property, *clock_);
  }
  void Set(const DateProperty& property, Date value) {
    WriteProperty(*this, section_, property, value);
  }

 protected:
  // Opening creates key. section is a text that lives as long as the program (a literal).
  // clock gives the current year of the date defaults and must outlive the object.
  SettingsSection(UserSettingsStore store, std::string key, std::string_view section,
                  const platform::Clock& clock);

 private:
  template <typename T>
  IniStore& StoreFor(const Property<T>& property) {
    if (property.Rule == ReadRule::MemoryOnly) return memory_;
    return *this;
  }

  std::string_view section_;
  MemoryStore memory_;
  const platform::Clock* clock_;  // a pointer, so that the accessor can be assigned
};

// The company, branch and period an ERP user last worked on (rows kEmpresa*), under the
// per-user subkey usuario.
class CompanySettings : public SettingsSection {
 public:
  CompanySettings(UserSettingsStore store, const std::string& usuario,
                  const platform::Clock& clock = platform::Clock::Default());

  const std::string& Usuario() const { return usuario_; }

 private:
  std::string usuario_;
};

// Search-grid column and sort choices of an ERP user (rows kPesquisa*): the subkey "Pesquisa"
// of usuario, with one subkey per grid.
class SearchSettings : public RegistryIniStore {
 public:
  SearchSettings(UserSettingsStore store, const std::string& usuario);

  template <typename T>
  auto Get(std::string_view name, const Property<T>& property) {
    return ReadProperty(*this, name, property);
  }
  template <typename T>
  void Set(std::string_view name, const Property<T>& property, std::type_identity_t<T> value) {
    WriteProperty(*this, name, property, value);
  }
};

}  // namespace config
