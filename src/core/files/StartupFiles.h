#pragma once

#include "api/HttpSession.h"
#include "session/RunContext.h"

namespace files {

// Fetches the start-up files "Quorvel.ini", "libeay32.dll" and "ssleay32.dll", in that order,
// each only when the installation folder lacks it, from the vendor's web server
// (ATUALIZADOR_WEB_URL replaces its address). A file that cannot be fetched gets its error
// line and the start-up goes on.
void BaixaArquivosIniciais(session::RunContext& context, const api::HttpSettings& settings);

}  // namespace files
