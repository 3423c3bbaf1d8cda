#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "dbupdate/DatabaseConnections.h"
#include "session/RunContext.h"

namespace dbupdate {

class PhaseJournal;

// What became of a script: run to its end, or not, with the reason when one is known.
struct [[nodiscard]] ScriptResult {
  bool ran = false;
  std::string reason;
  explicit operator bool() const { return ran; }
};

// Runs scripts with "^" between statements on a profile's data or control database, each on
// a connection opened for it and closed after it.
class ScriptExecution {
 public:
  ScriptExecution(session::RunContext& context, DatabaseConnections& connections)
      : context_(context), connections_(connections) {}

  // Ran when the script was not empty and ran to its end (refused statements are skipped).
  // With percentLocal the partial bar follows the statements. With a journal, the statements
  // it counts as done are not run again and every other one is recorded in it.
  ScriptResult ExecuteScript(const std::string& conexao, const std::string& script,
                             ServerType serverType, bool percentLocal,
                             PhaseJournal* journal = nullptr);

  // Runs the "comando" texts of a JSON array joined one per line. An item without "comando"
  // raises api::ReplyError.
  ScriptResult ExecuteScriptJson(const std::string& conexao, const nlohmann::json& JsonArray,
                                 ServerType serverType, bool base64,
                                 PhaseJournal* journal = nullptr);

 private:
  // Runs a script on the open connection; not ran, with the three error lines, when the run
  // failed outside its statements.
  ScriptResult Run(db::Connection& connection, const std::string& script, bool logTwice,
                   PhaseJournal* journal);
  void ProcessorBeforeExecute(std::size_t index, std::size_t count);

  session::RunContext& context_;
  DatabaseConnections& connections_;
};

// Every "%database%" (any case) replaced by the database name, but only when the script
// holds it in lower case. A name that is not a plain identifier goes in quoted.
std::string ReplaceDatabasePlaceholder(const std::string& script, const std::string& database);

}  // namespace dbupdate
