#pragma once

#include <string>

#include "session/RunContext.h"

namespace files {

// Unpacks the package arquivo into the folder destino (created with its parents when
// missing), one status line after each entry in directory order, and then deletes the
// package. The package is installed whole or not at all: when it cannot be read or any entry
// fails, nothing is replaced, the failure is shown and reported in status lines, the package
// is kept and the result is false. A failure while the files are moved into place names what
// was and was not replaced.
bool DescompactaArquivo(session::RunContext& context, const std::string& arquivo,
                        const std::string& destino);

}  // namespace files
