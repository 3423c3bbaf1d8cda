#include "dbupdate/RestoreClient.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "db/Connection.h"
#include "platform/TempFileBeside.h"
#include "text/Text.h"

namespace dbupdate {
namespace {

// One client session after another for the same database, each with the option file and
// with its output and errors kept beside it, in the option file's private folder.
class Client {
 public:
  Client(platform::FileSystem& files, const platform::ProcessRunner& processes,
         const std::string& tool, const DumpSource& target, const std::function<bool()>& stop)
      : files_(files),
        processes_(processes),
        options_(files, target.password),
        output_(files, options_.Path() + ".saida"),
        errors_(files, options_.Path() + ".erros"),
        stop_(stop) {
    // The option file must come first: the client reads it only in that place. Binary mode
    // keeps carriage returns inside routine bodies as they were dumped.
    argv_ = {tool,           "--defaults-extra-file=" + options_.Path(),
             "-h",           target.host,
             "-P",           std::to_string(std::max(target.port, 0)),
             "-u",           target.user,
             "--batch",      "--skip-column-names",
             "--binary-mode"};
  }

  // Runs the client with the input and, when given, a default database ("--" keeps a name
  // that begins with "-" from being taken as an option). Empty when it ended with 0.
  std::string Run(DumpInput input, const std::string& database = {}) {
    platform::ProcessSpec command;
    command.argv = argv_;
    if (!database.empty()) command.argv.insert(command.argv.end(), {"--", database});
    command.stdinPath = std::move(input.path);
    command.stdinBytes = std::move(input.bytes);
    command.stdoutPath = output_.Path();
    command.stderrPath = errors_.Path();
    command.stopRequested = stop_;
    const platform::ProcessResult result = processes_.Run(command);
    if (!result.started) {
      return "o cliente " + argv_.front() + " não pôde ser executado: " + result.error;
    }
    if (result.stopped) return "interrompida pelo operador";
    if (result.exitCode == 0) return {};
    std::string reason =
        "o cliente " + argv_.front() + " terminou com o código " + std::to_string(result.exitCode);
    if (const std::string first = FirstLine(errors_.Path()); !first.empty()) {
      reason += ": " + first;
    }
    return reason;
  }

  // The first line the last run wrote to its standard output, trimmed.
  std::string Output() { return FirstLine(output_.Path()); }

 private:
  std::string FirstLine(const std::string& path) {
    std::error_code error;
    const std::optional<std::string> content = platform::ReadWholeFile(files_, path, error);
    if (!content) return {};
    return text::Trim(content->substr(0, content->find('\n')));
  }

  platform::FileSystem& files_;
  const platform::ProcessRunner& processes_;
  // Declared before the files inside its folder, so that it goes after them.
  DumpOptionFile options_;
  platform::ScopedRemoval output_;
  platform::ScopedRemoval errors_;
  const std::function<bool()>& stop_;
  std::vector<std::string> argv_;
};

// A collation name as the server reports it; anything else is not put into a statement.
bool IsCollationName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

}  // namespace

std::string LoadDump(platform::FileSystem& files, const platform::ProcessRunner& processes,
                     const std::string& client, const DumpSource& target, DumpInput input,
                     const std::function<bool()>& stop) {
  Client session(files, processes, client, target, stop);
  const std::string database = db::QuoteIdentifier(target.database);
  // A dump without --databases names no database: it fills the one it is loaded into, and
  // would leave behind whatever was made after it. So the database starts empty, as it was.
  std::string error =
      session.Run(DumpInput::Text("CREATE DATABASE IF NOT EXISTS " + database + ";\nUSE " +
                                  database + ";\nSELECT @@collation_database;\n"));
  if (!error.empty()) return error;
  const std::string collation = session.Output();
  if (!IsCollationName(collation)) {
    return "o servidor informou uma collation inesperada: \"" + collation + "\"";
  }
  error = session.Run(DumpInput::Text("DROP DATABASE " + database + ";\nCREATE DATABASE " +
                                      database + " COLLATE " + collation + ";\n"));
  if (!error.empty()) return error;
  return session.Run(std::move(input), target.database);
}

}  // namespace dbupdate
