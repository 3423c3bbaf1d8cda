#pragma once

#include "api/UpdateServerClient.h"
#include "session/RunContext.h"

namespace files {

// Only a name that stays inside the installation folder may come from the server's list.
bool IsPlainFileName(const std::string& name);

// The update server's own TLS libraries, "libeay32.dll" and "ssleay32.dll", are never replaced
// from the list, under whatever spelling of their names the file system takes for theirs.
bool IsTlsLibrary(const std::string& name);

// Brings the files the server lists for this machine's word size into the installation
// folder: a file that is missing or of another size is downloaded; the update server's TLS
// libraries never are, under any name the file system takes for theirs. True only when every
// entry ended current; an empty list is false with its reason, and a failed entry is shown and
// the check goes on. A failed list or a refused download ends the check at once, false. With a
// schema box ticked, the signature and XML libraries are then handed to the system. An entry
// without "name", or without "file_size" for a file that exists, raises.
bool CheckEssentialFiles(session::RunContext& context, api::UpdateServerClient& api);

// Copies the signature and XML libraries into the system's component folder and registers
// them where the system can; always true.
bool RegistrarCapicom(session::RunContext& context);

}  // namespace files
