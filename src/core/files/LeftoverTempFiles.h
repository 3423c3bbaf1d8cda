#pragma once

#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace files {

// Whether a file name is that of a temporary file beside a target: the target's name, the
// marker ".atualizador-" and the six letters or digits that make the name unique.
// The part of an interrupted download ("<target>.atualizador-partial" and its
// "-info") never fits: the next run goes on from it.
bool IsLeftoverTempName(std::string_view name);

// Removes the temporary files that a crash left beside their targets (downloads, unpacked
// files, settings files) in folder and every folder below it, down to kLeftoverDepth levels:
// packages unpack into the installation folder and into nfe/ and nfse/ at any depth their
// entry names reach. Only for a caller that holds the installation's lock (app::InstanceLock):
// no other updater is then at work in the folder, so every regular file with such a name that
// no program has open is a leftover, however recent. Links are never followed, neither to files
// nor to folders. What cannot be listed or removed stays: the next start tries again.
void RemoveLeftoverTempFiles(platform::FileSystem& files, const std::string& folder);

// Entry names of a package are cut at 118 bytes, so an unpacked file lies at most 59 folders
// below its destination, which is at most two below the installation folder (nfse/schemas).
inline constexpr int kLeftoverDepth = 64;

}  // namespace files
