#include "dbupdate/Backup.h"

#include <stdexcept>
#include <string>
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

std::string NaoGravado(const std::error_code& error) {
  return "não foi possível gravá-lo no disco: " + platform::Reason(error);
}

// Moves a dump into the backup folder and, where the file system is not flushed as a whole,
// onto its disk. Empty when it is there; otherwise why not.
std::string Guarda(platform::FileSystem& files, const std::string& dump, const std::string& pasta) {
  if (const std::error_code error = MoveInto(files, dump, pasta)) {
    return "não foi possível movê-lo para a pasta " + pasta + ": " + platform::Reason(error);
  }
  if (files.SyncsWholeFileSystem()) return {};
  const std::string guardado = pasta + dump.substr(dump.find_last_of('/') + 1);
  if (const std::error_code error = platform::SyncFile(files, guardado)) return NaoGravado(error);
  return {};
}

// The failure line of a missing dump, then why it is missing.
void Falta(session::RunContext& context, const char* linha, const std::string& motivo) {
  if (motivo.empty()) return;
  context.Status(linha);
  context.Status("Motivo: " + motivo);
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
  const NewBackupFolder novaPasta = CreateNewBackupFolder(files, raiz, clock.Now());
  const std::string& pasta = novaPasta.path;
  // Without its folder no dump could be kept, so none is made.
  std::string semPasta;
  if (novaPasta.error) {
    semPasta = "não foi possível criar a pasta " + pasta + ": " + platform::Reason(novaPasta.error);
  } else if (pastaFeita) {
    *pastaFeita = pasta;
  }

  // The dumps are in the installation folder only until they reach the backup folder.
  const platform::ScopedRemoval dumpDados(files, sistema + kDumpDados);
  const platform::ScopedRemoval dumpControle(files, sistema + kDumpControle);

  const auto despeja = [&](const DumpSource& origem, const std::string& destino) {
    return semPasta.empty() ? RunDump(files, context.Processes(), ferramenta, origem, destino)
                            : semPasta;
  };
  // Why each dump is not in the backup folder; empty while all goes well.
  std::string dados = despeja(Dados(profiles, conexao), dumpDados.Path());
  if (dados.empty()) context.SetPercentParcial(kPassoDados);
  std::string controle = despeja(Controle(profiles, conexao), dumpControle.Path());
  if (controle.empty()) {
    Avanca(context, kPassoControle);
    controle = ScrambleDump(files, dumpControle.Path());
    if (controle.empty()) Avanca(context, kPassoEmbaralha);
  }
  // A dump counts only once it is in the backup folder, and on its disk: the update that
  // follows changes the databases.
  if (dados.empty()) dados = Guarda(files, dumpDados.Path(), pasta);
  if (controle.empty()) controle = Guarda(files, dumpControle.Path(), pasta);
  if (dados.empty() || controle.empty()) {
    if (const std::error_code error = files.SyncFileSystemOf(pasta)) {
      if (dados.empty()) dados = NaoGravado(error);
      if (controle.empty()) controle = NaoGravado(error);
    }
  }

  context.Status("Backup dos arquivos");
  CopiaArquivos(context, pasta);

  // The update changes both databases: without a copy of each there is no backup.
  if (dados.empty() && controle.empty()) {
    context.SetPercentParcial(0);
    context.Status("Backup concluído com sucesso");
    return true;
  }
  context.Status("Backup não foi concluído");
  context.Status(" ");
  Falta(context, "**** Arquivo dos dados não foi gerado ***", dados);
  Falta(context, "**** Arquivo das definições do sistema não foi gerado ****", controle);
  context.Status(" ");
  return false;
}

}  // namespace dbupdate
