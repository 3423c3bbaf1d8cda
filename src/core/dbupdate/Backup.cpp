#include "dbupdate/Backup.h"

#include <stdexcept>
#include <vector>

#include "config/Config.h"
#include "dbupdate/BackupDump.h"
#include "dbupdate/BackupFiles.h"
#include "platform/TempFileBeside.h"

namespace dbupdate {
namespace {

constexpr const char* kDumpDados = "shop.sql";
constexpr const char* kDumpControle = "controle.sql";

// Steps of the partial bar.
constexpr int kPassoDados = 14;
constexpr int kPassoControle = 10;
constexpr int kPassoEmbaralha = 14;
constexpr int kPassoCopia = 14;

void Avanca(session::RunContext& context, int passo) {
  context.SetPercentParcial(context.PercentParcial() + passo);
}

// A copy that fails does not stop the backup: the dumps are what a restore needs.
void CopiaArquivos(session::RunContext& context, const std::string& pasta) {
  platform::FileSystem& files = context.Files();
  const std::vector<std::string> arquivos = FilesOf(files, context.PathSistema());
  for (const char* extensao : kCopiedExtensions) {
    bool encontrou = false;
    for (const std::string& nome : arquivos) {
      if (!HasExtension(nome, extensao)) continue;
      encontrou = true;
      static_cast<void>(
          platform::CopyFileAtomically(files, context.PathSistema() + nome, pasta + nome));
    }
    if (encontrou) Avanca(context, kPassoCopia);
  }
}

}  // namespace

DumpSource Dados(config::Profiles& profiles, const std::string& conexao) {
  return {profiles.Servidor(conexao), profiles.Porta(conexao), profiles.Usuario(conexao),
          profiles.Senha(conexao), profiles.BancoDados(conexao)};
}

DumpSource Controle(config::Profiles& profiles, const std::string& conexao) {
  return {profiles.ControleServidor(conexao), profiles.ControlePorta(conexao),
          profiles.Usuario(conexao), profiles.Senha(conexao), profiles.ControleBancoDados(conexao)};
}

bool Backup(session::RunContext& context, const std::string& conexao, const platform::Clock& clock,
            std::string* pastaFeita) {
  platform::FileSystem& files = context.Files();
  const std::string ferramenta = FindDumpTool(files, context.PathSistema());
  if (ferramenta.empty()) {
    context.Ui().Warning("MySQL Dump não encontrado na pasta do atualizador.");
    return false;
  }
  config::Config* config = context.Session().Config();
  if (!config) throw std::logic_error("Backup sem configuração carregada");
  config::Profiles& profiles = config->Conexao();
  const std::string& sistema = context.PathSistema();
  const std::string raiz = BackupRoot(sistema, config->Sistema().PathBackup());
  const std::string pasta = CreateNewBackupFolder(files, raiz, clock.Now());
  // Without its folder no dump could be kept, so none is made.
  const bool pastaCriada = !pasta.empty();
  if (pastaFeita) *pastaFeita = pasta;

  // The dumps are in the installation folder only until they reach the backup folder.
  const platform::ScopedRemoval dumpDados(files, sistema + kDumpDados);
  const platform::ScopedRemoval dumpControle(files, sistema + kDumpControle);

  bool dados = pastaCriada && RunDump(files, context.Processes(), ferramenta,
                                      Dados(profiles, conexao), dumpDados.Path());
  if (dados) context.SetPercentParcial(kPassoDados);
  bool controle = pastaCriada && RunDump(files, context.Processes(), ferramenta,
                                         Controle(profiles, conexao), dumpControle.Path());
  if (controle) {
    Avanca(context, kPassoControle);
    ScrambleDump(files, dumpControle.Path());
    Avanca(context, kPassoEmbaralha);
  }
  // A dump counts only once it is in the backup folder, and on its disk: the update that
  // follows changes the databases.
  dados = dados && MoveInto(files, dumpDados.Path(), pasta);
  controle = controle && MoveInto(files, dumpControle.Path(), pasta);
  if (!files.SyncsWholeFileSystem()) {
    dados = dados && !platform::SyncFile(files, pasta + kDumpDados);
    controle = controle && !platform::SyncFile(files, pasta + kDumpControle);
  }
  if ((dados || controle) && files.SyncFileSystemOf(pasta)) dados = controle = false;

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
