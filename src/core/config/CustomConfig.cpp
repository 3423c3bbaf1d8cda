/*
 * Holds every settings accessor of the program. The constructor turns the object active, keeps the
 * folder and opens all five accessors only when the configuration file is found there; otherwise
 * FPath stays empty. Accessors are created lazily and cached, and the company and search ones are
 * keyed by the subkey of the ERP user code that TUsuario holds, which opens TUsuario first if
 * needed.
 */
#include "config/CustomConfig.h"

namespace config {
TCustomConfig::TCustomConfig(platform::FileSystem& AFiles, const std::string& APath)
    : FFiles(AFiles), FSettings(AFiles) {
  if (platform::IsRegularFile(FFiles, APath + kConfigFileName)) {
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
  if (!FConexao) FConexao = std::make_unique<TConexao>(FFiles, FPath + kConfigFileName);
  return *FConexao;
}

TSystem& TCustomConfig::Sistema() {
  if (!FSystem) FSystem = std::make_unique<TSystem>(FFiles, FPath + kConfigFileName);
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
  // Overwrites both, dropping the old accessors; TUsuario keeps its stored code.
  FEmpresa = std::make_unique<TCustomEmpresa>(FSettings, UsuarioSubkey(ACodigoUsuario));
  FPesquisa = std::make_unique<TCustomPesquisa>(FSettings, UsuarioSubkey(ACodigoUsuario));
}

}  // namespace config
