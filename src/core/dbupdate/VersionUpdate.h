#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api/UpdateServerClient.h"
#include "dbupdate/DatabaseConnections.h"
#include "dbupdate/FailPoint.h"
#include "dbupdate/ScriptExecution.h"
#include "dbupdate/UpdateJournal.h"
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

  // True when the update ran to its end and "atualizar" was set back to 0. An update that an
  // earlier run left half-done is said in one line and goes on after its last statement done.
  bool AtualizaBancoDadosApi(const std::string& conexao, const std::string& registro,
                             const std::string& versaoDB, const std::string& versaoDisponivel);

 private:
  // The version passes; false when the update must end.
  bool RunPasses(const std::string& conexao, const std::string& versaoDisponivel,
                 std::string& registro, std::string& versao);
  // The definition tables, while their scripts succeed; false when the update must end.
  bool RunDefinitions(const std::string& conexao, const std::string& registro,
                      const std::string& versao);
  // One script of a pass (the phase), fetched from the server unless the journal has it done;
  // false when the update must end. The reason of a script that did not run goes to motivo.
  bool RunPassScript(const std::string& conexao, const std::string& versao, const char* fase,
                     std::string& motivo);
  // The journal of a phase about to run, nullopt (with the line that says so) when the
  // script differs from the one an interrupted run was applying.
  std::optional<PhaseJournal> StartPhase(const std::string& conexao, const std::string& versao,
                                         const char* fase, const std::string& hash);
  bool Done(const std::string& versao, const char* fase) const;
  ScriptResult RunOnDados(const std::string& conexao, const std::string& script);
  // The three lines of an update that the server or its replies ended.
  bool FailedStep();

  session::RunContext& context_;
  DatabaseConnections& connections_;
  ScriptExecution scripts_;
  api::UpdateServerClient& api_;
  FailPoint failPoint_;
  // Read when the update starts.
  JournalState journal_;
  // The backup of the databases as they were before the update under way.
  std::string backup_;
};

}  // namespace dbupdate
