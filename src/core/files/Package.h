#pragma once

#include <string>

#include "api/ApiQuorvel.h"
#include "session/RunContext.h"

namespace files {

// Downloads the package ARemoto into the installation folder as AArquivo and unpacks it into
// ADestino. The package streams into a temporary file that takes AArquivo's place only after a
// complete 200 reply, so a failed or empty download leaves an older package file untouched.
bool BaixaPacote(session::RunContext& context, api::TApiQuorvel& api, const std::string& ARemoto,
                 const std::string& AArquivo, const std::string& ADestino);

}  // namespace files
