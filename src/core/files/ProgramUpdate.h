#pragma once

#include <string>

#include "api/UpdateServerClient.h"
#include "platform/FileSystem.h"
#include "session/RunContext.h"

namespace files {

// Installs the ERP program's build of versao (the server's newest when blank) over the
// installation folder; true when "Quorvel.exe" is there afterwards. Makes the desktop
// launchers of the program and of the updater when missing.
bool AtualizaPrograma(session::RunContext& context, api::UpdateServerClient& api,
                      const std::string& conexao, std::string versao);

// The same for the point-of-sale program "Caixa.exe".
bool AtualizaPDV(session::RunContext& context, api::UpdateServerClient& api, std::string versao);

// Where a launcher goes.
enum class LauncherPlace {
  Desktop,
  // Among the programs started at log-in.
  Autostart,
};

// A launcher named nome for the program arquivo; an existing launcher of that name is left as
// it is.
void CriaAtalho(platform::FileSystem& files, const std::string& nome, const std::string& arquivo,
                LauncherPlace local);

// The NFe and NFSe schema folders and the NFSe logo.
bool AtualizaSchemasNFe(session::RunContext& context, api::UpdateServerClient& api);
bool AtualizaSchemasNFSe(session::RunContext& context, api::UpdateServerClient& api);
bool AtualizaLogoNFSe(session::RunContext& context, api::UpdateServerClient& api);

}  // namespace files
