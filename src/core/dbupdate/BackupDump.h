#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"
#include "platform/ProcessRunner.h"
#include "platform/TempFileBeside.h"

// One database dump made with the MariaDB/MySQL dump tool.
namespace dbupdate {

// The tool's name, beside the updater or on PATH.
inline constexpr const char* kDumpTool = "mysqldump";

// The program `name` in the installation folder, else the first one in an absolute folder of
// PATH; empty when there is none. Relative and empty PATH entries are skipped, so the working
// directory never decides which program receives the password.
std::string FindTool(platform::FileSystem& files, const std::string& pathSistema,
                     std::string_view name);

// The dump tool, found as FindTool finds programs.
std::string FindDumpTool(platform::FileSystem& files, const std::string& pathSistema);

// Where one dump reads from.
struct DumpSource {
  std::string host;
  int port = 0;  // 0 or less: the client's default port
  std::string user;
  std::string password;
  std::string database;
};

// A value of an option file, quoted and escaped as the client reads it back: a '#' would
// start a comment, blanks around it would be cut, a line break would end it.
std::string OptionFileValue(std::string_view value);

// "[client]" with the password, in a file of mode 0600 inside a folder of mode 0700 made in
// the temporary folder; both are removed with the object. This is the only way the password
// reaches the tool: never its arguments, which any user of the machine can read. A file that
// cannot be made raises std::runtime_error naming it.
class DumpOptionFile {
 public:
  DumpOptionFile(platform::FileSystem& files, const std::string& password);
  DumpOptionFile(const DumpOptionFile&) = delete;
  DumpOptionFile& operator=(const DumpOptionFile&) = delete;

  const std::string& Path() const { return file_->Path(); }

 private:
  // Declared first so that it goes last, once the file inside is gone.
  std::optional<platform::ScopedRemoval> folder_;
  std::optional<platform::ScopedRemoval> file_;
};

// Whether a dump file ends with the "-- Dump completed" line the tool writes last. A dump cut
// short (wrong password, server gone) lacks it.
bool DumpCompleted(platform::FileSystem& files, const std::string& path);
// The same for a dump held in memory.
bool DumpCompleted(std::string_view dump);

// Runs the tool for one database, without a shell, its output going to `target`, with what a
// restore needs (routines, events, triggers, binary columns as hex) in one snapshot. Empty only
// when the tool ended with 0 and the dump is complete; otherwise why not, in the operator's
// words (with the last line of the tool's error output, where its own reason stands), and the
// file is removed.
[[nodiscard]] std::string RunDump(platform::FileSystem& files,
                                  const platform::ProcessRunner& processes, const std::string& tool,
                                  const DumpSource& source, const std::string& target);

}  // namespace dbupdate
