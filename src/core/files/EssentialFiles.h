#pragma once

#include "api/UpdateServerClient.h"
#include "session/RunContext.h"

namespace files {

// Brings the files the server lists for this machine's word size into the installation
// folder: a file that is missing or of another size is downloaded. The result is that of the
// last entry handled (false for an empty list); a failed list or a refused download ends the
// check at once. With a schema box ticked, the signature and XML libraries are then handed to
// the system. An entry without "name", or without "file_size" for a file that exists, raises.
bool CheckEssentialFiles(session::RunContext& context, api::UpdateServerClient& api);

// Copies the signature and XML libraries into the system's component folder and registers
// them where the system can; always true.
bool RegistrarCapicom(session::RunContext& context);

}  // namespace files
