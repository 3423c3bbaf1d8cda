#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/UpdateServerClient.h"
#include "session/RunContext.h"

namespace app {

// The statements a version pass would run.
struct VersionStep {
  std::string versao;
  std::size_t inicial = 0;  // statements of the initial script
  std::size_t tabelas = 0;  // of the table script list
  std::size_t finais = 0;   // of the final script
};

// A definition table as the run would fetch and apply it.
struct DefinitionStep {
  std::string tabela;
  int pages = 0;  // page requests, the closing one included
  std::size_t statements = 0;
};

struct PlannedFile {
  std::string name;
  std::optional<std::uint64_t> size;  // nullopt when the server does not say
};

// What an update run with the current boxes and switches would do.
struct UpdatePlan {
  std::string conexao;
  std::string versaoBanco;
  std::string versaoDisponivel;
  bool databaseTicked = false;
  bool onlyDefinitions = false;  // "-p"
  // Where an update that a run left half-done stopped and goes on; empty when none did.
  std::string interrupted;
  // The backup of the databases as they were before that update; empty when unknown.
  std::string interruptedBackup;
  std::vector<VersionStep> versions;
  std::string definitionsVersion;
  std::vector<DefinitionStep> definitions;
  std::vector<PlannedFile> essentialFiles;
  std::vector<PlannedFile> packages;
  bool backup = false;
  std::string backupFolder;
  std::optional<std::uint64_t> dumpEstimate;

  // An update is pending: the database is behind the newest version, an update was left
  // half-done or essential files are missing.
  bool Pending() const;
  // The plan as lines for the operator.
  std::vector<std::string> Lines() const;
};

// Works out an update run's plan by asking what the run would ask (the update server, the
// databases' version) and changing nothing: no file, no row, no report to the server. Every
// fact comes from the servers' replies; a failure raises std::runtime_error with the reason.
class Plan {
 public:
  Plan(session::RunContext& context, api::UpdateServerClient& api) : context_(context), api_(api) {}

  UpdatePlan Make(const std::string& conexao);

 private:
  void EssentialFiles(UpdatePlan& plan);
  void Versions(UpdatePlan& plan);
  void Definitions(UpdatePlan& plan, const std::string& registro);

  session::RunContext& context_;
  api::UpdateServerClient& api_;
};

}  // namespace app
