#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "dbupdate/DatabaseConnections.h"
#include "session/RunContext.h"

namespace dbupdate {

// Runs scripts with "^" between statements on a profile's data or control database, each on
// a connection opened for it and closed after it.
class ScriptExecution {
 public:
  ScriptExecution(session::RunContext& context, DatabaseConnections& connections)
      : context_(context), connections_(connections) {}

  // True when the script was not empty and ran to its end (refused statements are skipped).
  // With percentLocal the partial bar follows the statements.
  bool ExecuteScript(const std::string& conexao, const std::string& script, ServerType serverType,
                     bool percentLocal);

  // Runs the "comando" texts of a JSON array joined one per line. An item without "comando"
  // raises api::ReplyError.
  bool ExecuteScriptJson(const std::string& conexao, const nlohmann::json& JsonArray,
                         ServerType serverType, bool base64);

 private:
  // Runs a script on the open connection; false, with the three error lines, when the run
  // failed outside its statements.
  bool Run(db::Connection& connection, const std::string& script, bool logTwice);
  void ProcessorBeforeExecute(std::size_t index, std::size_t count);

  session::RunContext& context_;
  DatabaseConnections& connections_;
};

// Every "%database%" (any case) replaced by the database name, but only when the script
// holds it in lower case. A name that is not a plain identifier goes in quoted.
std::string ReplaceDatabasePlaceholder(const std::string& script, const std::string& database);

}  // namespace dbupdate
