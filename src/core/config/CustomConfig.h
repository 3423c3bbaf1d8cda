#pragma once

#include <memory>
#include <string>

#include "app/UiPort.h"
#include "config/ConexaoAccessor.h"
#include "config/EmpresaAccessors.h"
#include "config/SystemAccessor.h"
#include "config/UserSettingsStore.h"
#include "config/UsuarioAccessor.h"

namespace config {

// The name of the configuration file in the installation folder, shared with the ERP.
inline constexpr const char* kConfigFileName = "Quorvel.ini";

// Every setting of the program: the configuration file beside the executable and the current
// user's settings store, each area through its accessor.
class TCustomConfig {
 public:
  // Active only when APath + "Quorvel.ini" exists (APath ends with "/"); the accessors are then
  // opened at once, creating the user's settings keys. Without the file, an error box says so
  // when ADlgFileExists. A settings key that cannot be created raises ConfigError.
  TCustomConfig(const std::string& APath, bool ADlgFileExists, app::UiPort& ui);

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
  bool FIsActive = false;
  std::string FPath;
  UserSettingsStore FSettings;
  std::unique_ptr<TConexao> FConexao;
  std::unique_ptr<TSystem> FSystem;
  std::unique_ptr<TUsuario> FUsuario;
  std::unique_ptr<TCustomEmpresa> FEmpresa;
  std::unique_ptr<TCustomPesquisa> FPesquisa;
};

// The program's one configuration, from a successful InitConfig to the program's end.
extern std::unique_ptr<TCustomConfig> Config;

// Creates Config from the installation folder APath when it is empty, and empties it again
// when the configuration file is missing. Returns whether a usable configuration exists; a
// later call tries again. ConfigError from the settings store reaches the caller.
bool InitConfig(const std::string& APath, bool ADlgFileExists, app::UiPort& ui);

}  // namespace config
