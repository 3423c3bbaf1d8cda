/*
 * Works out what an update run of one connection would do, without changing anything, and turns it
 * into lines for the operator. Plan::Make first checks the essential files against the system
 * folder. It then confirms that the update server is active, reads the database version and any
 * half-done update from the journal, and walks the server's version chain and the definition
 * tables. Statements are counted by splitting the scripts exactly as the run would split them.
 * Packages, the backup folder and the dump estimate come last. After each server call its reply
 * code is checked, and a bad code raises std::runtime_error carrying the server's message.
 */
#include "app/Plan.h"

#include <set>
#include <stdexcept>

#include "api/JsonReply.h"
#include "app/Preflight.h"
#include "db/ScriptSplitter.h"
#include "dbupdate/DatabaseConnections.h"
#include "dbupdate/Readiness.h"
#include "dbupdate/UpdateJournal.h"
#include "dbupdate/VersionUpdate.h"
#include "files/EssentialFiles.h"
#include "platform/HostInfo.h"
#include "session/Versao.h"

namespace app {
namespace {

// Counts statements as db::SplitScript cuts them, so the figure is the number of commands the run
// would send one by one.
std::size_t Statements(const std::string& script) {
  return db::SplitScript(script).size();
}

// The rows of a list run as one script, as the run joins them.
std::size_t Statements(const nlohmann::json& rows) {
  // Rows are joined with a newline between them and none after the last; each row must carry a
  // "comando" text, read through api::RequireText.
  std::string script;
  for (const nlohmann::json& row : rows) {
    if (!script.empty()) script += '\n';
    script += api::RequireText(row, "comando", "comando");
  }
  return Statements(script);
}

// The size stays unknown when the server gave none; a known size goes through FormatSize, so 1536
// bytes reads "1,5 KB".
std::string Sized(const PlannedFile& file) {
  return file.name + " (" + (file.size ? FormatSize(*file.size) : "tamanho não informado") + ")";
}

// The update of the essential files fetches what is missing or of another size; the server's
// own TLS libraries and names outside the folder are never fetched.
bool NeedsFetching(platform::FileSystem& files, const std::string& path, std::uint64_t size) {
  // A missing file is fetched, and so is one that exists but cannot be opened; otherwise only a
  // byte size different from the server's counts.
  if (!files.Stat(path).exists) return true;
  std::error_code error;
  const auto file = files.OpenForRead(path, error);
  return !file || file->Size() != size;
}

}  // namespace

// Definitions and packages alone never make an update pending; only versions still to apply, an
// interrupted update or essential files to fetch do.
bool UpdatePlan::Pending() const {
  return !versions.empty() || !interrupted.empty() || !essentialFiles.empty();
}

std::vector<std::string> UpdatePlan::Lines() const {
  std::vector<std::string> lines = {
      "Plano da atualização da conexão " + conexao + " (nada foi alterado)",
      "Versão do banco de dados: " + versaoBanco,
      "Versão disponível: " + versaoDisponivel,
      std::string("Atualizar base de dados: ") + (databaseTicked ? "marcada" : "não marcada"),
  };
  if (!interrupted.empty()) lines.push_back(interrupted);
  if (!interruptedBackup.empty()) {
    lines.push_back("Backup das bases de dados antes da atualização interrompida: " +
                    interruptedBackup);
  }
  // With -p, Make never fills versions, so the line saying the database is current is written only
  // without -p, where an empty list really means that.
  if (onlyDefinitions) lines.emplace_back("Apenas a personalização (-p): nenhuma versão");
  if (versions.empty() && !onlyDefinitions)
    lines.emplace_back("O banco de dados já está na versão disponível");
  for (const VersionStep& step : versions) {
    lines.push_back("Versão " + step.versao + ": " + std::to_string(step.inicial) +
                    " comandos iniciais, " + std::to_string(step.tabelas) +
                    " comandos de tabelas, " + std::to_string(step.finais) + " comandos finais");
  }
  // These are the definitions of the last version the plan reaches, or of the current database
  // version when no version step is planned.
  if (!definitions.empty()) lines.push_back("Definições da versão " + definitionsVersion + ":");
  for (const DefinitionStep& table : definitions) {
    lines.push_back("  " + table.tabela + ": " + std::to_string(table.statements) +
                    " comandos em " + std::to_string(table.pages) + " páginas");
  }
  if (essentialFiles.empty()) lines.emplace_back("Arquivos essenciais a baixar: nenhum");
  for (const PlannedFile& file : essentialFiles)
    lines.push_back("Arquivo essencial a baixar: " + Sized(file));
  if (packages.empty()) lines.emplace_back("Pacotes a baixar: nenhum");
  for (const PlannedFile& package : packages)
    lines.push_back("Pacote a baixar: " + Sized(package));
  if (backup) {
    lines.push_back("Backup: sim, em " + backupFolder + " (dumps estimados em " +
                    (dumpEstimate ? FormatSize(*dumpEstimate) : "tamanho desconhecido") + ")");
  } else {
    // The "-ib" note appears only when the database box is ticked, since only then would a backup
    // have been planned.
    lines.emplace_back(databaseTicked ? "Backup: não (-ib)" : "Backup: não");
  }
  lines.emplace_back(Pending() ? "Há atualização pendente." : "Nada a atualizar.");
  return lines;
}

UpdatePlan Plan::Make(const std::string& conexao) {
  UpdatePlan plan;
  plan.conexao = conexao;
  plan.databaseTicked = context_.choices.AtualizaBancoDados;
  plan.onlyDefinitions = context_.switches.personalizationOnly;
  // The essential files are checked before the server-active test, so a failed list request is
  // reported ahead of an inactive server.
  EssentialFiles(plan);
  if (!api_.UpdateActive()) {
    // A code of 200 means the server answered but is not active, so no message is appended.
    throw std::runtime_error("Servidor de atualização não está ativo" +
                             (api_.LastCode() == 200 ? std::string() : ": " + api_.LastMessage()));
  }
  plan.versaoDisponivel = api_.maxVersao();
  // maxVersao counts only with code 200; an empty version with code 200 passes, and later it skips
  // the version steps and the program and PDV packages.
  if (api_.LastCode() != 200) throw std::runtime_error(api_.LastMessage());
  if (!dbupdate::CheckDatabase(context_, conexao, false))
    throw std::runtime_error("Os bancos de dados da conexão " + conexao + " não existem");
  dbupdate::DatabaseConnections connections(context_);
  std::string registro;
  // registro is filled here together with the version, and is passed on to Definitions for its
  // page downloads.
  if (!dbupdate::LeVersaoBanco(context_, connections, conexao, registro, plan.versaoBanco))
    throw std::runtime_error("Não foi possível ler a versão do banco de dados");
  // Seeded with the database version; Versions overwrites it at each step, so the definitions
  // follow the last version reached.
  plan.definitionsVersion = plan.versaoBanco;
  // Only a journal that reports itself interrupted fills the two interrupted fields; otherwise
  // they stay empty, and Lines leaves them out.
  if (const auto journal = dbupdate::LoadJournal(context_, connections, conexao, false);
      journal && journal->Interrupted()) {
    plan.interrupted = dbupdate::InterruptedLine(*journal);
    plan.interruptedBackup = journal->Backup();
  }
  if (!plan.onlyDefinitions) Versions(plan);
  if (plan.databaseTicked) Definitions(plan, registro);

  // Packages take the available version only when the database would be updated to it; otherwise
  // they follow the current database. For example, box unticked, database 1.0 and 1.2 available
  // gives "versao/1.0/Quorvel.zip".
  const std::string versaoPacotes = plan.databaseTicked && !plan.versaoDisponivel.empty()
                                        ? plan.versaoDisponivel
                                        : plan.versaoBanco;
  for (const std::string& package :
       PackagesToDownload(context_.choices, versaoPacotes, plan.versaoDisponivel)) {
    plan.packages.push_back(PlannedFile{package, api_.DownloadSize(package)});
  }
  plan.backup = plan.databaseTicked && !context_.switches.ignoreBackup;
  if (plan.backup) {
    plan.backupFolder = BackupFolderOf(context_);
    std::string error;
    // The error text is dropped; a failed estimate leaves nullopt, which Lines shows as an unknown
    // size.
    plan.dumpEstimate = DumpEstimate(context_, conexao, error);
  }
  return plan;
}

void Plan::EssentialFiles(UpdatePlan& plan) {
  // The list is chosen by the machine's word size, "64" or "32".
  const auto list = api_.List(platform::MachineIs64Bit() ? "64" : "32");
  if (!list) throw std::runtime_error(api_.LastMessage());
  for (const nlohmann::json& entry : *list) {
    const std::string name = api::RequireText(entry, "name", "list");
    // TLS libraries and names that are not plain file names are skipped before file_size is read,
    // so their entries need no valid size.
    if (files::IsTlsLibrary(name) || !files::IsPlainFileName(name)) continue;
    const nlohmann::json& size = api::RequireMember(entry, "file_size", "list");
    // file_size must be an integer; a string or fractional value raises ReplyError instead of
    // being converted.
    if (!size.is_number_integer())
      throw api::ReplyError("Resposta inválida do servidor (list): file_size");
    if (NeedsFetching(context_.Files(), context_.PathSistema() + name, size.get<std::uint64_t>()))
      plan.essentialFiles.push_back(PlannedFile{name, size.get<std::uint64_t>()});
  }
}

void Plan::Versions(UpdatePlan& plan) {
  std::string versao = plan.versaoBanco;
  // There is nothing to walk when no version is available or when the database is not older than
  // it.
  if (plan.versaoDisponivel.empty() || !session::VersaoMenor(versao, plan.versaoDisponivel)) return;
  const auto fetched = [this](const std::string& what, const std::string& version) {
    if (api_.LastCode() != 200) {
      throw std::runtime_error("Falha ao buscar " + what + " da versão " + version + ": " +
                               api_.LastMessage());
    }
  };
  // Stops a next-version chain that loops back on itself, which would otherwise never end.
  std::set<std::string> seen;
  for (;;) {
    const std::string proxima = api_.nextVersao(versao);
    if (proxima.empty() || api_.LastCode() != 200)
      throw std::runtime_error("O servidor não informou a versão seguinte a " + versao + " " +
                               api_.LastMessage());
    if (!seen.insert(proxima).second)
      throw std::runtime_error("O servidor indica de novo a versão " + proxima);
    VersionStep step;
    step.versao = proxima;
    // Each script is counted first and its reply code checked right after, so a failed fetch
    // raises before the step is added to the plan.
    step.inicial = Statements(api_.scriptInicial(proxima));
    fetched("os comandos iniciais", proxima);
    step.tabelas = Statements(api_.scriptList(proxima));
    fetched("os comandos das tabelas", proxima);
    step.finais = Statements(api_.scriptFinal(proxima));
    fetched("os comandos finais", proxima);
    plan.versions.push_back(step);
    plan.definitionsVersion = proxima;
    // The walk stops on reaching or passing the available version: from 1.0 with 1.2 available,
    // 1.1 continues and 1.2 returns, giving two steps and definitionsVersion 1.2.
    if (!session::VersaoMenor(proxima, plan.versaoDisponivel)) return;
    versao = proxima;
  }
}

void Plan::Definitions(UpdatePlan& plan, const std::string& registro) {
  for (const std::string& tabela : dbupdate::DefinitionTableNames()) {
    DefinitionStep table;
    table.tabela = tabela;
    nlohmann::json rows;
    nlohmann::json accumulated = nlohmann::json::array();
    int page = 1;
    // Pages are requested from 1 until DownloadControle returns false; a false with code 200 ends
    // the table normally, and any other code fails the plan.
    while (api_.DownloadControle(registro, plan.definitionsVersion, tabela, page, rows)) {
      for (const nlohmann::json& row : rows)
        accumulated.push_back(row);
      ++page;
    }
    if (api_.LastCode() != 200) {
      throw std::runtime_error("Falha ao buscar as definições " + tabela + ": " +
                               api_.LastMessage());
    }
    // page went up once per page of rows, so it also counts the closing request: two pages of rows
    // give 3.
    table.pages = page;
    table.statements = Statements(accumulated);
    plan.definitions.push_back(table);
  }
}

}  // namespace app
