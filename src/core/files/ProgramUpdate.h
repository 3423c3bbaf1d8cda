#pragma once

#include <string>

#include "api/ApiQuorvel.h"
#include "platform/FileSystem.h"
#include "session/RunContext.h"

namespace files {

// Installs the ERP program's build of AVersao (the server's newest when blank) over the
// installation folder; true when "Quorvel.exe" is there afterwards. Makes the desktop
// launchers of the program and of the updater when missing.
bool AtualizaPrograma(session::RunContext& context, api::TApiQuorvel& api,
                      const std::string& AConexao, std::string AVersao);

// The same for the point-of-sale program "Caixa.exe".
bool AtualizaPDV(session::RunContext& context, api::TApiQuorvel& api, std::string AVersao);

// A launcher named ANome for the program AArquivo on the desktop (ALocal 0) or among the
// programs started at log-in (1); an existing launcher of that name is left as it is.
void CriaAtalho(platform::FileSystem& files, const std::string& ANome, const std::string& AArquivo,
                int ALocal);

// The NFe and NFSe schema folders and the NFSe logo.
bool AtualizaSchemasNFe(session::RunContext& context, api::TApiQuorvel& api);
bool AtualizaSchemasNFSe(session::RunContext& context, api::TApiQuorvel& api);
bool AtualizaLogoNFSe(session::RunContext& context, api::TApiQuorvel& api);

}  // namespace files
