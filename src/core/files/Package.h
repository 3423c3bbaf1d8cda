#pragma once

#include <string>

#include "api/UpdateServerClient.h"
#include "session/RunContext.h"

namespace files {

// Downloads the package remoto into the installation folder as arquivo and unpacks it into
// destino. The package streams into a partial file that takes arquivo's place only once it is
// whole, so a failed or empty download leaves an older package file untouched; a transfer cut
// by the network goes on where it broke off (see ResumableDownload).
bool BaixaPacote(session::RunContext& context, api::UpdateServerClient& api,
                 const std::string& remoto, const std::string& arquivo, const std::string& destino);

}  // namespace files
