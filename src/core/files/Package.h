#pragma once

#include <string>

#include "api/ApiQuorvel.h"
#include "session/RunContext.h"

namespace files {

// Downloads the package ARemoto into the installation folder as AArquivo and unpacks it into
// ADestino. The package streams into a partial file that takes AArquivo's place only once it is
// whole, so a failed or empty download leaves an older package file untouched; a transfer cut
// by the network goes on where it broke off (see ResumableDownload).
bool BaixaPacote(session::RunContext& context, api::TApiQuorvel& api, const std::string& ARemoto,
                 const std::string& AArquivo, const std::string& ADestino);

}  // namespace files
