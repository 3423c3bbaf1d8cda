/*
 * Restores a backup folder to a profile's databases and files. It first refuses anything it cannot
 * finish: a folder name BackupDate rejects, an unknown connection, an incomplete shop.sql, a
 * controle.sql that fails to unscramble or is incomplete, no dump at all, or no client tool. Only
 * after all that is the operator asked to confirm. Each database is then loaded with LoadDump in
 * order, and the installation's files are copied back last. A failure during loading stops there
 * and reports that the restore did not finish.
 */
#include "dbupdate/Restore.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "config/Cripto.h"
#include "dbupdate/Backup.h"
#include "dbupdate/BackupDump.h"
#include "dbupdate/BackupFiles.h"
#include "dbupdate/RestoreClient.h"
#include "platform/SystemPaths.h"
#include "platform/TempFileBeside.h"
#include "text/Text.h"

namespace dbupdate {
namespace {

constexpr const char* kDumpDados = "shop.sql";
constexpr const char* kDumpControle = "controle.sql";
constexpr const char* kNaoConcluida = "Restauração não foi concluída";

// Empty text counts as digits, so callers test for emptiness on their own.
bool Digits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Only two-character slices are passed in, so the value is at most 99.
int Number(std::string_view digits) {
  int value = 0;
  for (const char c : digits)
    value = value * 10 + (c - '0');
  return value;
}

// One database of the backup on its way back.
struct Base {
  const char* dump;
  const char* kind;  // how the operator knows it
  DumpSource target;
  // Moved into LoadDump, so each input is used once.
  DumpInput input;
};

std::string Names(const std::vector<Base>& bases) {
  std::string names;
  for (std::size_t i = 0; i < bases.size(); ++i) {
    // Names are joined with " e ", as in "\"a\" (dados) e \"b\" (controle)".
    if (i > 0) names += " e ";
    names += "\"" + bases[i].target.database + "\" (" + bases[i].kind + ")";
  }
  return names;
}

// Refuses the restore with a line; nothing has changed yet.
bool Recusa(session::RunContext& context, const std::string& reason) {
  context.Status(reason);
  context.Status("Nada foi restaurado.");
  return false;
}

// The installation's own files the backup holds go back; true when every one arrived.
bool RestauraArquivos(session::RunContext& context, const std::string& pasta) {
  platform::FileSystem& files = context.Files();
  bool ok = true;
  // Only names ending in one of kCopiedExtensions, in any ASCII case, are copied over the
  // installation's file of the same name. A file that fails does not stop the others.
  for (const std::string& nome : FilesOf(files, pasta)) {
    bool copiado = false;
    for (const char* extensao : kCopiedExtensions)
      copiado = copiado || HasExtension(nome, extensao);
    if (!copiado) continue;
    if (const std::error_code error =
            platform::CopyFileAtomically(files, pasta + nome, context.PathSistema() + nome)) {
      context.Status("Falha ao restaurar o arquivo " + nome + ": " + platform::Reason(error));
      ok = false;
    }
  }
  return ok;
}

}  // namespace

std::string BackupDate(std::string_view folder) {
  // Trailing '/' characters are removed so the last path part is the folder's name.
  while (!folder.empty() && folder.back() == '/')
    folder.remove_suffix(1);
  std::string_view name = folder.substr(folder.find_last_of('/') + 1);
  // A second backup within the same second has a suffix: "-2", "-3"...
  if (const auto dash = name.find('-'); dash != std::string_view::npos) {
    const std::string_view suffix = name.substr(dash + 1);
    // A bare "-" or a suffix such as "-2a" means the name is not a backup's.
    if (suffix.empty() || !Digits(suffix)) return {};
    name = name.substr(0, dash);
  }
  // 12 digits (no seconds) or 14 digits; any other length is rejected.
  if ((name.size() != 12 && name.size() != 14) || !Digits(name)) return {};
  const int month = Number(name.substr(4, 2));
  const int day = Number(name.substr(6, 2));
  const int hour = Number(name.substr(8, 2));
  const int minute = Number(name.substr(10, 2));
  const int second = name.size() == 14 ? Number(name.substr(12, 2)) : 0;
  // The day is checked only against 1..31, whatever the month, and the year is not checked at all.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
    return {};
  }
  // The result is "DD/MM/YYYY hh:mm", with ":ss" added only for a 14-digit name.
  std::string date = std::string(name.substr(6, 2)) + "/" + std::string(name.substr(4, 2)) + "/" +
                     std::string(name.substr(0, 4)) + " " + std::string(name.substr(8, 2)) + ":" +
                     std::string(name.substr(10, 2));
  if (name.size() == 14) date.append(":").append(name.substr(12, 2));
  return date;
}

std::optional<std::string> UnscrambleDump(std::string_view scrambled) {
  std::string clear;
  clear.reserve(scrambled.size());
  while (!scrambled.empty()) {
    const std::string_view::size_type end = scrambled.find("\r\n");
    // Text after the last CR LF with no ending of its own means the file was cut short, so nothing
    // is returned.
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = scrambled.substr(0, end);
    // Cripto never makes a line end inside a line.
    if (line.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    for (const char32_t c : text::DecodeUtf8(config::Decripto(line))) {
      // A code point above 0xFF cannot come from BytesAsLatin1, so the file was not written by
      // ScrambleDump.
      if (c > 0xFF) return std::nullopt;
      clear.push_back(static_cast<char>(c));
    }
    // Each line gets back the LF that ScrambleDump split it on; a CR from the original stays part
    // of the line.
    clear.push_back('\n');
    scrambled.remove_prefix(end + 2);
  }
  return clear;
}

bool Restore(session::RunContext& context, const std::string& conexao, const std::string& folder) {
  platform::FileSystem& files = context.Files();
  const std::string pasta = platform::WithTrailingSeparator(folder);
  const std::string data = BackupDate(pasta);
  if (data.empty()) {
    return Recusa(context, "A pasta " + pasta +
                               " não é um backup do atualizador (o nome deve ser a data e a "
                               "hora, AAAAMMDDhhmmss).");
  }
  config::Config* config = context.Session().Config();
  // A missing configuration throws instead of being reported as a refusal line.
  if (!config) throw std::logic_error("Restauração sem configuração carregada");
  if (!config->Sistema().FindConnection(conexao)) {
    return Recusa(context, "A conexão \"" + conexao + "\" não existe.");
  }
  config::Profiles& profiles = config->Conexao();

  // Every dump is checked whole before any database is touched.
  std::vector<Base> bases;
  // The data dump is checked on disk, and LoadDump later reads it from the file.
  if (files.Stat(pasta + kDumpDados).exists) {
    if (!DumpCompleted(files, pasta + kDumpDados)) {
      return Recusa(context, std::string("O arquivo \"") + kDumpDados +
                                 "\" do backup está incompleto (falta a linha final do "
                                 "mysqldump).");
    }
    bases.push_back(
        {kDumpDados, "dados", Dados(profiles, conexao), DumpInput::File(pasta + kDumpDados)});
  }
  if (files.Stat(pasta + kDumpControle).exists) {
    std::error_code error;
    // The control dump is read whole into memory, because it has to be unscrambled before it can
    // be checked or loaded.
    const std::optional<std::string> scrambled =
        platform::ReadWholeFile(files, pasta + kDumpControle, error);
    if (!scrambled) {
      return Recusa(context, std::string("Falha ao ler o arquivo \"") + kDumpControle +
                                 "\" do backup: " + platform::Reason(error));
    }
    std::optional<std::string> clear = UnscrambleDump(*scrambled);
    if (!clear || !DumpCompleted(*clear)) {
      return Recusa(context, std::string("O arquivo \"") + kDumpControle +
                                 "\" do backup está incompleto ou não foi gravado pelo "
                                 "atualizador.");
    }
    bases.push_back({kDumpControle, "controle", Controle(profiles, conexao),
                     DumpInput::Text(std::move(*clear))});
  }
  // A folder with neither dump is refused, even though its name is valid.
  if (bases.empty()) {
    return Recusa(context, std::string("A pasta ") + pasta + " não tem \"" + kDumpDados +
                               "\" nem \"" + kDumpControle + "\".");
  }
  const std::string client = FindTool(files, context.PathSistema(), kClientTool);
  if (client.empty()) {
    context.Ui().Warning(
        "Cliente MariaDB (mariadb) não encontrado na pasta do atualizador "
        "nem no PATH.");
    return false;
  }
  if (!context.Ui().Confirm("Restaurar o backup de " + data + "?\r\nO conteúdo atual das bases " +
                            Names(bases) + " da conexão \"" + conexao +
                            "\" será substituído pelo do backup.")) {
    context.Status("Restauração cancelada.");
    return false;
  }

  context.Status("Restaurando o backup de " + data);
  // Passed to LoadDump so a stop requested by the operator can end a load.
  const auto stop = [&context] { return context.Stop().Requested(); };
  // Progress starts at 10 and rises by 40 per base: 50 after one base and 90 after two.
  int percent = 10;
  context.SetPercentParcial(percent);
  // The data dump is loaded before the control dump, in the order they were pushed. A failure on
  // the second base leaves the first one already replaced.
  for (Base& base : bases) {
    context.Status("Restaurando a base de " + std::string(base.kind) + " " + base.target.database);
    const std::string error =
        LoadDump(files, context.Processes(), client, base.target, std::move(base.input), stop);
    if (!error.empty()) {
      context.Status("Falha ao restaurar a base de " + std::string(base.kind) + " " +
                     base.target.database + ": " + error);
      context.Status(kNaoConcluida);
      return false;
    }
    percent += 40;
    context.SetPercentParcial(percent);
  }
  context.Status("Restaurando os arquivos do programa");
  // The files are restored only after every database was loaded. One failed file makes the result
  // false, but the others are still copied.
  if (!RestauraArquivos(context, pasta)) {
    context.Status(kNaoConcluida);
    return false;
  }
  // Progress goes back to 0 once the restore is done.
  context.SetPercentParcial(0);
  context.Status("Restauração concluída com sucesso");
  return true;
}

}  // namespace dbupdate
