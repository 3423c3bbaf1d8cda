/*
 * Builds the root of all settings: when the configuration file is in the given folder, the object
 * records the folder, turns active and opens every accessor; otherwise it stays inactive with an
 * empty path. Each accessor is made on first request and kept in its unique_ptr, and the company
 * and search ones get the subkey of the code stored in the user accessor.
 */
#include "config/Config.h"

namespace config {
Config::Config(platform::FileSystem& files, const std::string& path)
    : files_(files), settings_(files) {
  if (platform::IsRegularFile(files_, path + kConfigFileName)) {
    path_ = path;
    isActive_ = true;
    // The order of the ERP: the file accessors, then the user's keys, which opening creates.
    Conexao();
    Sistema();
    Usuario();
    Empresa();
    Pesquisa();
  }
}

Profiles& Config::Conexao() {
  if (!conexao_) conexao_ = std::make_unique<Profiles>(files_, path_ + kConfigFileName);
  return *conexao_;
}

SystemSettings& Config::Sistema() {
  if (!system_) system_ = std::make_unique<SystemSettings>(files_, path_ + kConfigFileName);
  return *system_;
}

UserSettings& Config::Usuario() {
  if (!usuario_) usuario_ = std::make_unique<UserSettings>(settings_);
  return *usuario_;
}

CompanySettings& Config::Empresa() {
  if (!empresa_) {
    empresa_ =
        std::make_unique<CompanySettings>(settings_, UsuarioSubkey(Usuario().UsuarioCodigo()));
  }
  return *empresa_;
}

SearchSettings& Config::Pesquisa() {
  if (!pesquisa_) {
    pesquisa_ =
        std::make_unique<SearchSettings>(settings_, UsuarioSubkey(Usuario().UsuarioCodigo()));
  }
  return *pesquisa_;
}

void Config::ReiniciaEmpresa(int codigoUsuario) {
  // Replaces both even when they are open; the user accessor and its stored code are left
  // untouched.
  empresa_ = std::make_unique<CompanySettings>(settings_, UsuarioSubkey(codigoUsuario));
  pesquisa_ = std::make_unique<SearchSettings>(settings_, UsuarioSubkey(codigoUsuario));
}

}  // namespace config
