#pragma once

#include <memory>
#include <string>

#include "config/ConexaoAccessor.h"
#include "config/EmpresaAccessors.h"
#include "config/SystemAccessor.h"
#include "config/UserSettingsStore.h"
#include "config/UsuarioAccessor.h"
#include "platform/FileSystem.h"

namespace config {

// The name of the configuration file in the installation folder, shared with the ERP.
inline constexpr const char* kConfigFileName = "Quorvel.ini";
// What the program says when that file is missing.
inline constexpr const char* kConfigFileMissing =
    "O Arquivo de configuração do sistema não foi encontrado";

// Every setting of the program: the configuration file beside the executable and the current
// user's settings store, each area through its accessor.
class TCustomConfig {
 public:
  // Active only when APath + "Quorvel.ini" exists (APath ends with "/"); the accessors are then
  // opened at once, creating the user's settings keys. A settings key that cannot be created
  // raises ConfigError. Every file goes through AFiles, which must outlive the object.
  TCustomConfig(platform::FileSystem& AFiles, const std::string& APath);

  bool IsActive() const { return FIsActive; }
  // The folder given at creation when active; empty otherwise.
  const std::string& Path() const { return FPath; }

  // Each accessor is opened on first use when missing.
  TConexao& Conexao();
  TSystem& Sistema();
  TUsuario& Usuario();
  // For the ERP user of the stored UsuarioCodigo.
  TCustomEmpresa& Empresa();
  TCustomPesquisa& Pesquisa();

  // Opens the company and search accessors again for another ERP user.
  void ReiniciaEmpresa(int ACodigoUsuario);

 private:
  platform::FileSystem& FFiles;
  bool FIsActive = false;
  std::string FPath;
  UserSettingsStore FSettings;
  std::unique_ptr<TConexao> FConexao;
  std::unique_ptr<TSystem> FSystem;
  std::unique_ptr<TUsuario> FUsuario;
  std::unique_ptr<TCustomEmpresa> FEmpresa;
  std::unique_ptr<TCustomPesquisa> FPesquisa;
};

}  // namespace config
