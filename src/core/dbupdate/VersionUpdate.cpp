#include "dbupdate/VersionUpdate.h"

#include <array>
#include <exception>

#include "api/JsonReply.h"
#include "db/ScriptProcessor.h"
#include "dbupdate/Backup.h"
#include "dbupdate/Readiness.h"
#include "dbupdate/UpdateLock.h"
#include "session/Versao.h"

namespace dbupdate {
namespace {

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

bool VersionUpdate::RunOnDados(const std::string& conexao, const std::string& script) {
  return scripts_.ExecuteScript(conexao, script, ServerType::Dados, false);
}

bool VersionUpdate::FailedStep() {
  context_.Status("Falha ao conectar no servidor de atualização");
  context_.Status("Refaça a atualização");
  if (!api_.LastMessage().empty()) context_.Status(api_.LastMessage());
  return false;
}

bool VersionUpdate::AtualizaBancoDadosApi(const std::string& conexao, const std::string& registro,
                                          const std::string& versaoDB,
                                          const std::string& versaoDisponivel) {
  // Held until the update ends, so a second station stops before it changes anything.
  UpdateLock lock(context_);
  if (!lock.Take(conexao)) return false;
  if (!context_.switches.ignoreOtherStations &&
      ConexoesAtivas(context_, connections_, conexao, {lock.ConnectionId()})) {
    context_.Status("Feche todos os programas conectados ao servidor");
    context_.Status("antes de continuar a atualização.");
    return false;
  }
  if (context_.switches.ignoreBackup) {
    context_.Status("IGNORANDO O BACKUP ANTES DE ATUALIZAR O BANCO DE DADOS");
  } else if (!Backup(context_, conexao)) {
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
  const bool done = RunOnDados(conexao, "UPDATE tbl_versao SET atualizar = 0");
  context_.Status(".");
  context_.Status(".");
  return done;
}

bool VersionUpdate::RunPasses(const std::string& conexao, const std::string& versaoDisponivel,
                              std::string& registro, std::string& versao) {
  std::string proxima = api_.nextVersao(versao);
  bool goOn = true;
  if (context_.switches.personalizationOnly) {
    context_.Status("Atualizando somente a personalização do sistema");
    LeVersaoBanco(context_, connections_, conexao, registro, versao);
    goOn = false;
  }
  while (goOn) {
    try {
      goOn = session::VersaoMenor(proxima, versaoDisponivel);
    } catch (const session::VersionConversionError&) {
      // The server named no usable next version: the update cannot tell where it stands.
      return FailedStep();
    }
    RunOnDados(conexao, "UPDATE tbl_versao SET atualizar = 1");
    if (proxima == "1.2.7.0") {
      scripts_.ExecuteScript(conexao, kCharacterSetChange, ServerType::Controle, false);
      scripts_.ExecuteScript(conexao, kCharacterSetChange, ServerType::Dados, false);
    }
    context_.Status(" ");
    context_.Status(" ");
    context_.Status("ATUALIZANDO ESTRUTURA DO BANCO DE DADOS PARA A VERSÃO " + proxima);
    RunOnDados(conexao, "FLUSH TABLES WITH READ LOCK");
    RunOnDados(conexao, "SET FOREIGN_KEY_CHECKS = 0");
    try {
      context_.Status("EXECUTANDO COMANDOS INICIAIS... AGUARDE...");
      context_.SetPercentParcial(0);
      scripts_.ExecuteScript(conexao, api_.scriptInicial(proxima), ServerType::Dados, true);
      // A stopped pass keeps atualizar = 1, so the next run completes it.
      if (context_.Stop().Requested()) return false;
      context_.Status("EXECUTANDO ATUALIZACAO TABELAS... AGUARDE...");
      context_.SetPercentParcial(0);
      scripts_.ExecuteScriptJson(conexao, api_.scriptList(proxima), ServerType::Dados, false);
      if (context_.Stop().Requested()) return false;
      context_.Status("EXECUTANDO COMANDOS FINAIS... AGUARDE...");
      context_.SetPercentParcial(0);
      scripts_.ExecuteScript(conexao, api_.scriptFinal(proxima), ServerType::Dados, true);
      if (context_.Stop().Requested()) return false;
    } catch (const api::ReplyError&) {
      return FailedStep();
    }
    RunOnDados(conexao, "UNLOCK TABLES");
    RunOnDados(conexao, "SET FOREIGN_KEY_CHECKS = 1");
    const std::string antes = versao;
    LeVersaoBanco(context_, connections_, conexao, registro, versao);
    if (goOn && (versao.empty() || versao == antes)) {
      // Another pass would start from an unknown or the same version and repeat for ever.
      context_.Status(versao.empty() ? "Não foi possível ler a versão do banco de dados após a "
                                       "atualização para a versão " +
                                           proxima + "."
                                     : "A versão do banco de dados continua " + versao +
                                           " após a atualização para a versão " + proxima + ".");
      context_.Status(
          "Atualização do banco de dados interrompida. Entre em contato com o suporte.");
      return false;
    }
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
      while (api_.DownloadControle(registro, versao, table.name, page, rows)) {
        for (const nlohmann::json& row : rows)
          accumulated.push_back(row);
        ++page;
      }
      // A table cut short by the stop is not run in part.
      if (context_.Stop().Requested()) {
        context_.Status(db::ScriptStopped().what());
        return false;
      }
      context_.Status("Atualizando " + std::to_string(accumulated.size()) + table.countSuffix);
      if (!accumulated.empty()) {
        goOn = scripts_.ExecuteScriptJson(conexao, accumulated, ServerType::Controle, false);
      }
    } catch (const api::ReplyError&) {
      return FailedStep();
    }
  }
  return true;
}

}  // namespace dbupdate
