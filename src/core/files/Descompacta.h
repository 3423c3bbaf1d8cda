#pragma once

#include <string>

#include "session/RunContext.h"

namespace files {

// Unpacks the package AArquivo into the folder ADestino (created with its parents when
// missing), one status line after each entry in directory order, whatever became of it;
// then deletes the package. An error on the way gives seven status lines naming the
// package, which is kept, and false.
bool DescompactaArquivo(session::RunContext& context, const std::string& AArquivo,
                        const std::string& ADestino);

}  // namespace files
