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

// The per-user subkey of ERP user ACodigo: "Usuario" and the code made four characters wide
// with PadLeft (1 gives Usuario0001, 12345 gives Usuario1234).
std::string UsuarioSubkey(int ACodigo);

// One subkey of a settings key read through property rows: the company accessors keep all
// their values in one such subkey, and some only in memory for the program's run.
class SettingsSection : public RegistryIniStore {
 public:
  template <typename T>
  auto Get(const Property<T>& AProperty) {
    return ReadProperty(StoreFor(AProperty), FSection, AProperty);
  }
  template <typename T>
  void Set(const Property<T>& AProperty, std::type_identity_t<T> AValue) {
    WriteProperty(StoreFor(AProperty), FSection, AProperty, AValue);
  }
  // A stored text that is no date raises DateConversionError.
  Date Get(const DateProperty& AProperty) {
    return ReadProperty(*this, FSection, AProperty, *FClock);
  }
  void Set(const DateProperty& AProperty, Date AValue) {
    WriteProperty(*this, FSection, AProperty, AValue);
  }

 protected:
  // Opening creates AKey. ASection is a text that lives as long as the program (a literal).
  // AClock gives the current year of the date defaults and must outlive the object.
  SettingsSection(UserSettingsStore AStore, std::string AKey, std::string_view ASection,
                  const platform::Clock& AClock);

 private:
  template <typename T>
  IniStore& StoreFor(const Property<T>& AProperty) {
    if (AProperty.Rule == ReadRule::MemoryOnly) return FMemory;
    return *this;
  }

  std::string_view FSection;
  MemoryStore FMemory;
  const platform::Clock* FClock;  // a pointer, so that the accessor can be assigned
};

// The company, branch and period an ERP user last worked on (rows kEmpresa*), under the
// per-user subkey AUsuario.
class TCustomEmpresa : public SettingsSection {
 public:
  TCustomEmpresa(UserSettingsStore AStore, const std::string& AUsuario,
                 const platform::Clock& AClock = platform::Clock::Default());

  const std::string& Usuario() const { return FUsuario; }

 private:
  std::string FUsuario;
};

// Search-grid column and sort choices of an ERP user (rows kPesquisa*): the subkey "Pesquisa"
// of AUsuario, with one subkey per grid.
class TCustomPesquisa : public RegistryIniStore {
 public:
  TCustomPesquisa(UserSettingsStore AStore, const std::string& AUsuario);

  template <typename T>
  auto Get(std::string_view AName, const Property<T>& AProperty) {
    return ReadProperty(*this, AName, AProperty);
  }
  template <typename T>
  void Set(std::string_view AName, const Property<T>& AProperty, std::type_identity_t<T> AValue) {
    WriteProperty(*this, AName, AProperty, AValue);
  }
};

}  // namespace config
