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

bool VersionUpdate::RunOnDados(const std::string& AConexao, const std::string& script) {
  return scripts_.ExecuteScript(AConexao, script, TServerType::stDados, false);
}

bool VersionUpdate::FailedStep() {
  context_.Status("Falha ao conectar no servidor de atualização");
  context_.Status("Refaça a atualização");
  if (!api_.LastMessage().empty()) context_.Status(api_.LastMessage());
  return false;
}

bool VersionUpdate::AtualizaBancoDadosApi(const std::string& AConexao, const std::string& ARegistro,
                                          const std::string& AVersaoDB,
                                          const std::string& AVersaoDisponivel) {
  // Held until the update ends, so a second station stops before it changes anything.
  UpdateLock lock(context_);
  if (!lock.Take(AConexao)) return false;
  if (!context_.switches.FIgnorarUsuario && ConexoesAtivas(context_, connections_, AConexao)) {
    context_.Status("Feche todos os programas conectados ao servidor");
    context_.Status("antes de continuar a atualização.");
    return false;
  }
  if (context_.switches.FIgnorarBackup) {
    context_.Status("IGNORANDO O BACKUP ANTES DE ATUALIZAR O BANCO DE DADOS");
  } else if (!Backup(context_, AConexao)) {
    context_.Status("Erro ao efetuar backup.");
    context_.Status("Atualização do banco de dados encerrada.");
    context_.Status("Entre em contato com o suporte.");
    return false;
  }
  if (AVersaoDisponivel.empty()) {
    context_.Status("Não há atualização disponível no servidor de atualizações");
    context_.Status("Entre em contato com o suporte");
    return false;
  }
  context_.Status("");
  context_.Status("Atualizando estrutura do banco de dados...");

  std::string registro = ARegistro;
  std::string versao = AVersaoDB;
  if (!RunPasses(AConexao, AVersaoDisponivel, registro, versao)) return false;

  for (const char* line : {"Atualizando personalização... AGUARDE...", ".", ".", ".", "."}) {
    context_.Status(line);
  }
  context_.FPercentLocal = true;
  if (!RunDefinitions(AConexao, registro, versao)) return false;

  context_.Status(".");
  context_.Status(".");
  context_.Status("Atualização da personalização da versão " + versao + " concluída");
  const bool done = RunOnDados(AConexao, "UPDATE tbl_versao SET atualizar = 0");
  context_.Status(".");
  context_.Status(".");
  return done;
}

bool VersionUpdate::RunPasses(const std::string& AConexao, const std::string& AVersaoDisponivel,
                              std::string& registro, std::string& versao) {
  std::string proxima = api_.nextVersao(versao);
  bool goOn = true;
  if (context_.switches.FPersonalizacao) {
    context_.Status("Atualizando somente a personalização do sistema");
    LeVersaoBanco(context_, connections_, AConexao, registro, versao);
    goOn = false;
  }
  while (goOn) {
    try {
      goOn = session::VersaoMenor(proxima, AVersaoDisponivel);
    } catch (const session::VersionConversionError&) {
      // The server named no usable next version: the update cannot tell where it stands.
      return FailedStep();
    }
    RunOnDados(AConexao, "UPDATE tbl_versao SET atualizar = 1");
    if (proxima == "1.2.7.0") {
      scripts_.ExecuteScript(AConexao, kCharacterSetChange, TServerType::stControle, false);
      scripts_.ExecuteScript(AConexao, kCharacterSetChange, TServerType::stDados, false);
    }
    context_.Status(" ");
    context_.Status(" ");
    context_.Status("ATUALIZANDO ESTRUTURA DO BANCO DE DADOS PARA A VERSÃO " + proxima);
    RunOnDados(AConexao, "FLUSH TABLES WITH READ LOCK");
    RunOnDados(AConexao, "SET FOREIGN_KEY_CHECKS = 0");
    try {
      context_.Status("EXECUTANDO COMANDOS INICIAIS... AGUARDE...");
      context_.SetPercentParcial(0);
      scripts_.ExecuteScript(AConexao, api_.scriptInicial(proxima), TServerType::stDados, true);
      // A stopped pass keeps atualizar = 1, so the next run completes it.
      if (context_.Stop().Requested()) return false;
      context_.Status("EXECUTANDO ATUALIZACAO TABELAS... AGUARDE...");
      context_.SetPercentParcial(0);
      scripts_.ExecuteScriptJson(AConexao, api_.scriptList(proxima), TServerType::stDados, false);
      if (context_.Stop().Requested()) return false;
      context_.Status("EXECUTANDO COMANDOS FINAIS... AGUARDE...");
      context_.SetPercentParcial(0);
      scripts_.ExecuteScript(AConexao, api_.scriptFinal(proxima), TServerType::stDados, true);
      if (context_.Stop().Requested()) return false;
    } catch (const api::ReplyError&) {
      return FailedStep();
    }
    RunOnDados(AConexao, "UNLOCK TABLES");
    RunOnDados(AConexao, "SET FOREIGN_KEY_CHECKS = 1");
    const std::string antes = versao;
    LeVersaoBanco(context_, connections_, AConexao, registro, versao);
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

bool VersionUpdate::RunDefinitions(const std::string& AConexao, const std::string& registro,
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
        goOn = scripts_.ExecuteScriptJson(AConexao, accumulated, TServerType::stControle, false);
      }
    } catch (const api::ReplyError&) {
      return FailedStep();
    }
  }
  return true;
}

}  // namespace dbupdate
