#include "dbupdate/Backup.h"

#include <array>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "config/CustomConfig.h"
#include "dbupdate/BackupDump.h"
#include "dbupdate/BackupFiles.h"

namespace dbupdate {
namespace {

constexpr const char* kDumpDados = "shop.sql";
constexpr const char* kDumpControle = "controle.sql";
// The control dump's name with ".bak": the scrambled lines go there before taking its place.
constexpr const char* kTrabalho = "controle.bak";

// Steps of the partial bar.
constexpr int kPassoDados = 14;
constexpr int kPassoControle = 10;
constexpr int kPassoEmbaralha = 14;
constexpr int kPassoCopia = 14;

// The installation's own files that go with the dumps, in this order.
constexpr std::array<const char*, 4> kExtensoesCopiadas = {".ini", ".xml", ".exe", ".dll"};

DumpSource Dados(config::TConexao& conexao, const std::string& AConexao) {
  return {conexao.Servidor(AConexao), conexao.Porta(AConexao), conexao.Usuario(AConexao),
          conexao.Senha(AConexao), conexao.BancoDados(AConexao)};
}

// Unlike the control connection, the control dump takes the control database's own server and
// port keys.
DumpSource Controle(config::TConexao& conexao, const std::string& AConexao) {
  return {conexao.ControleServidor(AConexao), conexao.ControlePorta(AConexao),
          conexao.Usuario(AConexao), conexao.Senha(AConexao), conexao.ControleBancoDados(AConexao)};
}

void Avanca(session::RunContext& context, int passo) {
  context.SetPercentParcial(context.PercentParcial() + passo);
}

// A copy that fails does not stop the backup: the dumps are what a restore needs.
void CopiaArquivos(session::RunContext& context, const std::string& pasta) {
  const std::vector<std::string> arquivos = FilesOf(context.PathSistema());
  for (const char* extensao : kExtensoesCopiadas) {
    bool encontrou = false;
    for (const std::string& nome : arquivos) {
      if (!HasExtension(nome, extensao)) continue;
      encontrou = true;
      std::error_code ignorado;
      std::filesystem::copy_file(context.PathSistema() + nome, pasta + nome,
                                 std::filesystem::copy_options::overwrite_existing, ignorado);
    }
    if (encontrou) Avanca(context, kPassoCopia);
  }
}

}  // namespace

bool Backup(session::RunContext& context, const std::string& AConexao,
            const platform::Clock& clock) {
  const std::string ferramenta = FindDumpTool(context.PathSistema());
  if (ferramenta.empty()) {
    context.Ui().Warning("MySQL Dump não encontrado na pasta do atualizador.");
    return false;
  }
  config::TCustomConfig* config = context.Session().Config();
  if (!config) throw std::logic_error("Backup sem configuração carregada");
  config::TConexao& conexao = config->Conexao();
  const std::string& sistema = context.PathSistema();
  const std::string raiz = BackupRoot(sistema, config->Sistema().PathBackup());
  const std::string pasta = BackupFolder(raiz, clock.Now());
  // Without its folder no dump could be kept, so none is made.
  const bool pastaCriada = CreateBackupFolder(raiz, pasta);

  // The dumps are in the installation folder only until they reach the backup folder.
  const ScopedRemoval dumpDados(sistema + kDumpDados);
  const ScopedRemoval dumpControle(sistema + kDumpControle);
  const ScopedRemoval trabalho(sistema + kTrabalho);

  bool dados = pastaCriada &&
               RunDump(context.Processes(), ferramenta, Dados(conexao, AConexao), dumpDados.Path());
  if (dados) context.SetPercentParcial(kPassoDados);
  bool controle = pastaCriada && RunDump(context.Processes(), ferramenta,
                                         Controle(conexao, AConexao), dumpControle.Path());
  if (controle) {
    Avanca(context, kPassoControle);
    ScrambleDump(dumpControle.Path(), trabalho.Path());
    Avanca(context, kPassoEmbaralha);
  }
  // A dump counts only once it is in the backup folder.
  dados = dados && MoveInto(dumpDados.Path(), pasta);
  controle = controle && MoveInto(dumpControle.Path(), pasta);

  context.Status("Backup dos arquivos");
  CopiaArquivos(context, pasta);

  if (dados || controle) {
    context.SetPercentParcial(0);
    context.Status("Backup concluído com sucesso");
    return true;
  }
  // Each of the two middle lines names a missing dump; here both are.
  context.Status("Backup não foi concluído");
  context.Status(" ");
  context.Status("**** Arquivo dos dados não foi gerado ***");
  context.Status("**** Arquivo das definições do sistema não foi gerado ****");
  context.Status(" ");
  return false;
}

}  // namespace dbupdate
