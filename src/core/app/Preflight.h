#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/UpdateServerClient.h"
#include "session/RunContext.h"

namespace app {

// The server files of the packages a run with these boxes downloads: the programs of
// versaoPacotes (only when the server names a newest version), then the schema packages.
std::vector<std::string> PackagesToDownload(const session::UpdateChoices& choices,
                                            const std::string& versaoPacotes,
                                            const std::string& versaoDisponivel);

// The size of the dumps of a profile's two databases, estimated from their data and index
// sizes; nullopt, with the server's reason in error, when a server cannot tell.
std::optional<std::uint64_t> DumpEstimate(session::RunContext& context, const std::string& conexao,
                                          std::string& error);

// The backup folder the run's backup writes into, ending in "/".
std::string BackupFolderOf(session::RunContext& context);

// Free space of the file system that holds path, or that will hold it once its missing
// folders are made; nullopt when the system cannot tell.
std::optional<std::uint64_t> FreeSpaceFor(platform::FileSystem& files, const std::string& path);

// "12,3 MB": a size for the operator.
std::string FormatSize(std::uint64_t bytes);

// Before a run changes anything: whether the backup folder has room for the dumps and the
// installation folder for the packages (by the sizes the server announces) and the dumps,
// which are written there before they move. A shortage is one status line naming the folder,
// the space needed and the space free, and the result is false. A size or a free space that
// cannot be learned is left out of the check.
class Preflight {
 public:
  Preflight(session::RunContext& context, api::UpdateServerClient& api)
      : context_(context), api_(api) {}

  bool CheckFreeSpace(const std::string& conexao, const std::vector<std::string>& packages,
                      bool backup);

 private:
  // False, with the shortage's line, when the folder's file system has less than needed.
  bool Room(const std::string& folder, std::uint64_t needed);

  session::RunContext& context_;
  api::UpdateServerClient& api_;
};

}  // namespace app
