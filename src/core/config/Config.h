#pragma once

#include <memory>
#include <string>

#include "config/EmpresaAccessors.h"
#include "config/Profiles.h"
#include "config/SystemSettings.h"
#include "config/UserSettings.h"
#include "config/UserSettingsStore.h"
#include "platform/FileSystem.h"

namespace config {

// The name of the configuration file in the installation folder, shared with the ERP.
inline constexpr const char* kConfigFileName = "Quorvel.ini";
// What the program says when that file is missing.
inline constexpr const char* kConfigFileMissing =
    "O Arquivo de configuração do sistema não foi encontrado";

// Every setting of the program: the configuration file beside the executable and the current
// user's settings store, each area through its accessor.
class Config {
 public:
  // Active only when path + "Quorvel.ini" exists (path ends with "/"); the accessors are then
  // opened at once, creating the user's settings keys. A settings key that cannot be created
  // raises ConfigError. Every file goes through files, which must outlive the object.
  Config(platform::FileSystem& files, const std::string& path);

  bool IsActive() const { return isActive_; }
  // The folder given at creation when active; empty otherwise.
  const std::string& Path() const { return path_; }

  // Each accessor is opened on first use when missing.
  Profiles& Conexao();
  SystemSettings& Sistema();
  UserSettings& Usuario();
  // For the ERP user of the stored UsuarioCodigo.
  CompanySettings& Empresa();
  SearchSettings& Pesquisa();

  // Opens the company and search accessors again for another ERP user.
  void ReiniciaEmpresa(int codigoUsuario);

 private:
  platform::FileSystem& files_;
  bool isActive_ = false;
  std::string path_;
  UserSettingsStore settings_;
  std::unique_ptr<Profiles> conexao_;
  std::unique_ptr<SystemSettings> system_;
  std::unique_ptr<UserSettings> usuario_;
  std::unique_ptr<CompanySettings> empresa_;
  std::unique_ptr<SearchSettings> pesquisa_;
};

}  // namespace config
