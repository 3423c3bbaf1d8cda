#include "config/CustomConfig.h"

#include <sys/stat.h>

namespace config {
namespace {

bool FileExists(const std::string& APath) {
  struct stat st {};
  return stat(APath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

TCustomConfig::TCustomConfig(const std::string& APath) {
  if (FileExists(APath + kConfigFileName)) {
    FPath = APath;
    FIsActive = true;
    // The order of the ERP: the file accessors, then the user's keys, which opening creates.
    Conexao();
    Sistema();
    Usuario();
    Empresa();
    Pesquisa();
  }
}

TConexao& TCustomConfig::Conexao() {
  if (!FConexao) FConexao = std::make_unique<TConexao>(FPath + kConfigFileName);
  return *FConexao;
}

TSystem& TCustomConfig::Sistema() {
  if (!FSystem) FSystem = std::make_unique<TSystem>(FPath + kConfigFileName);
  return *FSystem;
}

TUsuario& TCustomConfig::Usuario() {
  if (!FUsuario) FUsuario = std::make_unique<TUsuario>(FSettings);
  return *FUsuario;
}

TCustomEmpresa& TCustomConfig::Empresa() {
  if (!FEmpresa) {
    FEmpresa =
        std::make_unique<TCustomEmpresa>(FSettings, UsuarioSubkey(Usuario().UsuarioCodigo()));
  }
  return *FEmpresa;
}

TCustomPesquisa& TCustomConfig::Pesquisa() {
  if (!FPesquisa) {
    FPesquisa =
        std::make_unique<TCustomPesquisa>(FSettings, UsuarioSubkey(Usuario().UsuarioCodigo()));
  }
  return *FPesquisa;
}

void TCustomConfig::ReiniciaEmpresa(int ACodigoUsuario) {
  FEmpresa = std::make_unique<TCustomEmpresa>(FSettings, UsuarioSubkey(ACodigoUsuario));
  FPesquisa = std::make_unique<TCustomPesquisa>(FSettings, UsuarioSubkey(ACodigoUsuario));
}

}  // namespace config
