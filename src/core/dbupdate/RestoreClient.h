#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "dbupdate/BackupDump.h"
#include "platform/FileSystem.h"
#include "platform/ProcessRunner.h"

// Loading one dump into a database with the MariaDB/MySQL command-line client.
namespace dbupdate {

// The client's name, beside the updater or on PATH (found with FindTool).
inline constexpr const char* kClientTool = "mariadb";

// A dump to load: a file, or text held only in memory (the unscrambled control dump).
struct DumpInput {
  static DumpInput File(std::string path) { return {std::move(path), std::nullopt}; }
  static DumpInput Text(std::string bytes) { return {std::nullopt, std::move(bytes)}; }

  std::optional<std::string> path;
  std::optional<std::string> bytes;
};

// Empties the database (dropped and created again with the collation it had; created when
// missing) and loads the dump into it, through the client's standard input. The password
// reaches the client only through a private option file, as it reaches the dump tool. Empty
// when every step ended well; otherwise why not, in the operator's words. `stop` ends the
// client when it answers true.
std::string LoadDump(platform::FileSystem& files, const platform::ProcessRunner& processes,
                     const std::string& client, const DumpSource& target, DumpInput input,
                     const std::function<bool()>& stop);

}  // namespace dbupdate
