/*
 * Walks a profile's databases up the published versions one pass at a time, then downloads and
 * applies the definition tables for the version reached. AtualizaBancoDadosApi takes the update
 * lock, refuses while other connections are open, backs up and loads the journal. It then runs
 * RunPasses, RunDefinitions and the end-of-update script, in that order. Each pass runs the
 * inicial, lista and final scripts through RunPassScript. Each script or definition table gets a
 * PhaseJournal from StartPhase, which resumes a journaled phase whose hash matches.
 */
#include "dbupdate/VersionUpdate.h"

#include <array>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include "api/JsonReply.h"
#include "db/ScriptProcessor.h"
#include "dbupdate/Backup.h"
#include "dbupdate/Readiness.h"
#include "dbupdate/UpdateLock.h"
#include "session/Versao.h"

namespace dbupdate {
namespace {

// A table's name is also its journal phase and the table asked of the server; announcement is
// shown before its pages are fetched, and countSuffix follows the number of rows downloaded.
struct DefinitionTable {
  const char* name;
  const char* announcement;
  const char* countSuffix;
};

// In the order they are applied.
constexpr std::array<DefinitionTable, 9> kDefinitionTables{{
    {"menudef", "Baixando menus...", " menus..."},
    {"formdef", "Baixando janelas...", " janelas..."},
    {"editdef", "Baixando componentes...", " componentes..."},
    {"tabledef", "Baixando tabelas...", " tabelas..."},
    {"fielddef", "Baixando campos...", " campos..."},
    {"reportdefgeral", "Baixando relatórios...", " relatórios..."},
    {"reportdefperso", "Baixando relatórios personalizados...", " relatórios personalizados..."},
    {"sqldef", "Baixando comandos...", " comandos..."},
    {"viewdef", "Baixando visualizações...", " visualizações..."},
}};

constexpr const char* kCharacterSetChange =
    "ALTER DATABASE %database% CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci^";

}  // namespace

std::vector<std::string> DefinitionTableNames() {
  std::vector<std::string> names;
  for (const DefinitionTable& table : kDefinitionTables)
    names.emplace_back(table.name);
  return names;
}

ScriptResult VersionUpdate::RunOnDados(const std::string& conexao, const std::string& script) {
  // Runs outside any journal; the passes use it for the flag, the table lock and the foreign-key
  // switch, and drop its result.
  return scripts_.ExecuteScript(conexao, script, ServerType::Dados, false);
}

// Always false, so each caller can return it directly; the server's last message is added only
// when there is one.
bool VersionUpdate::FailedStep() {
  context_.Status("Falha ao conectar no servidor de atualização");
  context_.Status("Refaça a atualização");
  if (!api_.LastMessage().empty()) context_.Status(api_.LastMessage());
  return false;
}

bool VersionUpdate::Done(const std::string& versao, const char* fase) const {
  const JournalPhase* phase = journal_.Find(versao, fase);
  return phase && phase->concluida;
}

// The new row carries backup_, so a later run reads the pre-update backup back from the journal. A
// phase the journal already has with the same hash starts from its recorded count: one cut after
// 37 statements gives a PhaseJournal whose Done() is 37.
std::optional<PhaseJournal> VersionUpdate::StartPhase(const std::string& conexao,
                                                      const std::string& versao, const char* fase,
                                                      const std::string& hash) {
  JournalPhase row;
  row.versao = versao;
  row.fase = fase;
  row.hash = hash;
  row.backup = backup_;
  if (const JournalPhase* found = journal_.Find(versao, fase)) {
    // Going on after another script's statements would apply who knows what.
    if (found->hash != hash) {
      context_.Status("O script de " + NomeDaFase(fase) + " da versão " + versao +
                      " mudou no servidor desde a atualização interrompida; nada foi alterado. "
                      "Entre em contato com o suporte.");
      return std::nullopt;
    }
    row.feitos = found->feitos;
  }
  // The journal lives in the data database even for the definition tables, whose scripts run on
  // the control server.
  const std::string dados =
      ProfileSettings(context_.Session().Config(), conexao, ServerType::Dados).database;
  return std::optional<PhaseJournal>(std::in_place, dados, std::move(row), failPoint_);
}

bool VersionUpdate::RunPassScript(const std::string& conexao, const std::string& versao,
                                  const char* fase, std::string& motivo) {
  if (Done(versao, fase)) return true;
  // The lista phase is fetched as JSON and hashed through its dump; the other two phases are
  // fetched as script text.
  const bool lista = std::string_view(fase) == kFaseLista;
  const nlohmann::json comandos = lista ? api_.scriptList(versao) : nlohmann::json();
  const std::string script = lista                                    ? std::string()
                             : std::string_view(fase) == kFaseInicial ? api_.scriptInicial(versao)
                                                                      : api_.scriptFinal(versao);
  // A script the server did not hand out is not done: the next run asks for it again.
  if (api_.LastCode() != 200) {
    if (motivo.empty()) motivo = api_.LastMessage();
    return !context_.Stop().Requested();
  }
  std::optional<PhaseJournal> phase =
      StartPhase(conexao, versao, fase, ScriptHash(lista ? comandos.dump() : script));
  if (!phase) return false;
  const ScriptResult result =
      lista ? scripts_.ExecuteScriptJson(conexao, comandos, ServerType::Dados, false, &*phase)
            : scripts_.ExecuteScript(conexao, script, ServerType::Dados, true, &*phase);
  // A failed script alone does not end the update; only a stop does.
  if (!result && motivo.empty()) motivo = result.reason;
  return !context_.Stop().Requested();
}

bool VersionUpdate::AtualizaBancoDadosApi(const std::string& conexao, const std::string& registro,
                                          const std::string& versaoDB,
                                          const std::string& versaoDisponivel) {
  // Held until the update ends, so a second station stops before it changes anything.
  UpdateLock lock(context_);
  if (!lock.Take(conexao)) return false;
  // The lock's own connection is left out of the count, or the check would always find one open.
  if (!context_.switches.ignoreOtherStations &&
      ConexoesAtivas(context_, connections_, conexao, {lock.ConnectionId()})) {
    context_.Status("Feche todos os programas conectados ao servidor");
    context_.Status("antes de continuar a atualização.");
    return false;
  }
  std::string pasta;
  if (context_.switches.ignoreBackup) {
    context_.Status("IGNORANDO O BACKUP ANTES DE ATUALIZAR O BANCO DE DADOS");
  } else if (!Backup(context_, conexao, platform::Clock::Default(), &pasta)) {
    context_.Status("Erro ao efetuar backup.");
    context_.Status("Atualização do banco de dados encerrada.");
    context_.Status("Entre em contato com o suporte.");
    return false;
  }
  if (versaoDisponivel.empty()) {
    context_.Status("Não há atualização disponível no servidor de atualizações");
    context_.Status("Entre em contato com o suporte");
    return false;
  }
  std::optional<JournalState> journal = LoadJournal(context_, connections_, conexao, true);
  if (!journal) return false;
  journal_ = std::move(*journal);
  // An update that goes on keeps the backup made before it began.
  backup_ = journal_.Backup();
  if (journal_.Interrupted()) {
    context_.Status(InterruptedLine(journal_));
    if (!backup_.empty()) {
      context_.Status("Backup das bases de dados antes da atualização interrompida: " + backup_);
    }
  }
  // A journal that names a backup keeps that folder; only an update with none recorded takes the
  // folder just made, which stays empty when the backup was skipped.
  if (backup_.empty()) backup_ = pasta;
  context_.Status("");
  context_.Status("Atualizando estrutura do banco de dados...");

  std::string reached = registro;
  std::string versao = versaoDB;
  if (!RunPasses(conexao, versaoDisponivel, reached, versao)) return false;

  for (const char* line : {"Atualizando personalização... AGUARDE...", ".", ".", ".", "."}) {
    context_.Status(line);
  }
  context_.percentLocal = true;
  if (!RunDefinitions(conexao, reached, versao)) return false;

  context_.Status(".");
  context_.Status(".");
  context_.Status("Atualização da personalização da versão " + versao + " concluída");
  // The flag first: a journal left behind with the flag at 0 is dropped by the next run.
  const bool done = static_cast<bool>(RunOnDados(conexao, EndOfUpdateScript()));
  context_.Status(".");
  context_.Status(".");
  return done;
}

bool VersionUpdate::RunPasses(const std::string& conexao, const std::string& versaoDisponivel,
                              std::string& registro, std::string& versao) {
  // A pass an earlier run left half-done is completed first.
  const std::string resumed = journal_.UnfinishedPass();
  // A resumed pass is redone at its own version; otherwise the server is asked for the version
  // after the database's.
  std::string proxima = resumed.empty() ? api_.nextVersao(versao) : resumed;
  bool goOn = true;
  if (context_.switches.personalizationOnly) {
    context_.Status("Atualizando somente a personalização do sistema");
    LeVersaoBanco(context_, connections_, conexao, registro, versao);
    goOn = false;
  } else if (resumed.empty() && journal_.atualizar) {
    // Interrupted after its last pass: what is left is the definitions and the flag.
    try {
      // Passes run again only while the database is below the available version. A version that
      // cannot be compared sends the update into the loop, where proxima is compared in turn.
      goOn = session::VersaoMenor(versao, versaoDisponivel);
    } catch (const session::VersionConversionError&) {
      goOn = true;
    }
  }
  while (goOn) {
    try {
      goOn = session::VersaoMenor(proxima, versaoDisponivel);
    } catch (const session::VersionConversionError&) {
      // The server named no usable next version: the update cannot tell where it stands.
      return FailedStep();
    }
    // Set before any script of the pass, so a run cut anywhere in it is found interrupted and its
    // journal rows are kept.
    static_cast<void>(RunOnDados(conexao, "UPDATE tbl_versao SET atualizar = 1"));
    if (proxima == "1.2.7.0") {
      static_cast<void>(
          scripts_.ExecuteScript(conexao, kCharacterSetChange, ServerType::Controle, false));
      static_cast<void>(
          scripts_.ExecuteScript(conexao, kCharacterSetChange, ServerType::Dados, false));
    }
    context_.Status(" ");
    context_.Status(" ");
    context_.Status("ATUALIZANDO ESTRUTURA DO BANCO DE DADOS PARA A VERSÃO " + proxima);
    // Tables are read-locked and foreign keys unchecked for the pass's scripts; both are undone
    // after the final script.
    static_cast<void>(RunOnDados(conexao, "FLUSH TABLES WITH READ LOCK"));
    static_cast<void>(RunOnDados(conexao, "SET FOREIGN_KEY_CHECKS = 0"));
    // Why a script of the pass did not run, for when the version does not move.
    std::string motivo;
    try {
      context_.Status("EXECUTANDO COMANDOS INICIAIS... AGUARDE...");
      context_.SetPercentParcial(0);
      // A stopped pass keeps atualizar = 1, so the next run completes it.
      if (!RunPassScript(conexao, proxima, kFaseInicial, motivo)) return false;
      context_.Status("EXECUTANDO ATUALIZACAO TABELAS... AGUARDE...");
      context_.SetPercentParcial(0);
      if (!RunPassScript(conexao, proxima, kFaseLista, motivo)) return false;
      context_.Status("EXECUTANDO COMANDOS FINAIS... AGUARDE...");
      context_.SetPercentParcial(0);
      if (!RunPassScript(conexao, proxima, kFaseFinal, motivo)) return false;
    } catch (const api::ReplyError&) {
      // A ReplyError from the server client in any of the three scripts ends the update here.
      return FailedStep();
    }
    static_cast<void>(RunOnDados(conexao, "UNLOCK TABLES"));
    static_cast<void>(RunOnDados(conexao, "SET FOREIGN_KEY_CHECKS = 1"));
    const std::string antes = versao;
    LeVersaoBanco(context_, connections_, conexao, registro, versao);
    // A pass completed by this run may have recorded its version in the run that was cut.
    if (goOn && (versao.empty() || (versao == antes && versao != proxima))) {
      // Another pass would start from an unknown or the same version and repeat for ever.
      context_.Status(versao.empty() ? "Não foi possível ler a versão do banco de dados após a "
                                       "atualização para a versão " +
                                           proxima + "."
                                     : "A versão do banco de dados continua " + versao +
                                           " após a atualização para a versão " + proxima + ".");
      if (!motivo.empty()) context_.Status(motivo);
      context_.Status(
          "Atualização do banco de dados interrompida. Entre em contato com o suporte.");
      return false;
    }
    // The next version is asked from the version just read, not from proxima.
    proxima = api_.nextVersao(versao);
  }
  return true;
}

bool VersionUpdate::RunDefinitions(const std::string& conexao, const std::string& registro,
                                   const std::string& versao) {
  bool goOn = true;
  for (const DefinitionTable& table : kDefinitionTables) {
    if (!goOn) break;
    try {
      context_.Status(table.announcement);
      int page = 1;
      context_.SetPercentParcial(0);
      nlohmann::json accumulated = nlohmann::json::array();
      nlohmann::json rows;
      // Pages are fetched from 1 until DownloadControle returns false, and all rows are gathered
      // into one array, so the table runs as one script with one hash. The fail point is passed
      // after each page.
      while (api_.DownloadControle(registro, versao, table.name, page, rows)) {
        for (const nlohmann::json& row : rows)
          accumulated.push_back(row);
        ++page;
        failPoint_.Pass();
      }
      // A table cut short by the stop is not run in part.
      if (context_.Stop().Requested()) {
        context_.Status(db::ScriptStopped().what());
        return false;
      }
      context_.Status("Atualizando " + std::to_string(accumulated.size()) + table.countSuffix);
      // An empty table, or one the journal has concluded, is skipped and leaves goOn as it was.
      if (!accumulated.empty() && !Done(versao, table.name)) {
        std::optional<PhaseJournal> phase =
            StartPhase(conexao, versao, table.name, ScriptHash(accumulated.dump()));
        if (!phase) return false;
        // A table whose script fails keeps the tables after it from running; the loop then ends
        // and the function returns true.
        goOn = static_cast<bool>(
            scripts_.ExecuteScriptJson(conexao, accumulated, ServerType::Controle, false, &*phase));
      }
    } catch (const api::ReplyError&) {
      return FailedStep();
    }
  }
  return true;
}

}  // namespace dbupdate
