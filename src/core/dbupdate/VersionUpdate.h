#pragma once

#include <string>
#include <vector>

#include "api/UpdateServerClient.h"
#include "dbupdate/DatabaseConnections.h"
#include "dbupdate/ScriptExecution.h"
#include "session/RunContext.h"

namespace dbupdate {

// The definition tables, in the order they are applied.
std::vector<std::string> DefinitionTableNames();

// Brings a profile's databases to the newest published version, one version at a time, then
// applies the system's definitions for the version reached.
class VersionUpdate {
 public:
  VersionUpdate(session::RunContext& context, DatabaseConnections& connections,
                api::UpdateServerClient& api)
      : context_(context), connections_(connections), scripts_(context, connections), api_(api) {}

  // True when the update ran to its end and "atualizar" was set back to 0.
  bool AtualizaBancoDadosApi(const std::string& conexao, const std::string& registro,
                             const std::string& versaoDB, const std::string& versaoDisponivel);

 private:
  // The version passes; false when the update must end.
  bool RunPasses(const std::string& conexao, const std::string& versaoDisponivel,
                 std::string& registro, std::string& versao);
  // The definition tables, while their scripts succeed; false when the update must end.
  bool RunDefinitions(const std::string& conexao, const std::string& registro,
                      const std::string& versao);
  bool RunOnDados(const std::string& conexao, const std::string& script);
  // The three lines of an update that the server or its replies ended.
  bool FailedStep();

  session::RunContext& context_;
  DatabaseConnections& connections_;
  ScriptExecution scripts_;
  api::UpdateServerClient& api_;
};

}  // namespace dbupdate
