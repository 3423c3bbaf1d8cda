#pragma once

#include <string>

#include "config/RegistryIniStore.h"

namespace config {

// The per-user subkey of ERP user ACodigo: "Usuario" and the code made four characters wide
// with PadLeft (1 gives Usuario0001, 12345 gives Usuario1234).
std::string UsuarioSubkey(int ACodigo);

// The company, branch and period an ERP user last worked on, under the per-user subkey
// AUsuario. Its properties are read through the section/ident calls of RegistryIniStore.
class TCustomEmpresa : public RegistryIniStore {
 public:
  TCustomEmpresa(UserSettingsStore AStore, const std::string& AUsuario);
};

// Search-grid column and sort choices of an ERP user: the subkey "Pesquisa" of AUsuario, with
// one section per grid.
class TCustomPesquisa : public RegistryIniStore {
 public:
  TCustomPesquisa(UserSettingsStore AStore, const std::string& AUsuario);
};

}  // namespace config
