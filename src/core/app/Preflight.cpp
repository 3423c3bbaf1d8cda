/*
 * Works out the facts an update run depends on before it starts: which packages it would download,
 * how large the database dumps would be, where backups go and whether the folders have room. Plan
 * uses these functions to describe a run, and Preflight::CheckFreeSpace uses them to stop a run
 * that would not fit. Unknown sizes and unknown free space never block a run; only a measured
 * shortfall does.
 */
#include "app/Preflight.h"

#include <iterator>

#include "config/Config.h"
#include "db/Connection.h"
#include "dbupdate/BackupFiles.h"
#include "dbupdate/DatabaseConnections.h"
#include "platform/SystemPaths.h"

namespace app {

std::vector<std::string> PackagesToDownload(const session::UpdateChoices& choices,
                                            const std::string& versaoPacotes,
                                            const std::string& versaoDisponivel) {
  std::vector<std::string> packages;
  // Program and PDV packages need an available version, while the schema packages do not depend on
  // any version; NFS-e brings two archives.
  if (choices.AtualizaPrograma && !versaoDisponivel.empty())
    packages.push_back("versao/" + versaoPacotes + "/Quorvel.zip");
  if (choices.AtualizaPDV && !versaoDisponivel.empty())
    packages.push_back("versao/" + versaoPacotes + "/Caixa.zip");
  if (choices.SchemasNFe) packages.emplace_back("schemas/nfe.zip");
  if (choices.SchemasNFSe) {
    packages.emplace_back("schemas/nfse.zip");
    packages.emplace_back("schemas/logo.zip");
  }
  return packages;
}

std::optional<std::uint64_t> DumpEstimate(session::RunContext& context, const std::string& conexao,
                                          std::string& error) {
  std::uint64_t total = 0;
  for (const dbupdate::ServerType type :
       {dbupdate::ServerType::Dados, dbupdate::ServerType::Controle}) {
    // Each server's profile settings are used, but the connection goes to information_schema, and
    // the profile's database only serves as the schema filtered on.
    db::ConnectionSettings settings =
        dbupdate::ProfileSettings(context.Session().Config(), conexao, type);
    const std::string database = settings.database;
    settings.database = "information_schema";
    db::Connection connection;
    db::ResultSet size;
    // A failure on either server gives nullopt with that connection's error, never a partial total
    // from one server.
    if (!connection.Connect(settings) ||
        !connection.Query("SELECT COALESCE(SUM(data_length + index_length), 0) FROM "
                          "information_schema.TABLES WHERE table_schema = ?",
                          {database}, size) ||
        size.Empty() || size.Rows()[0].empty()) {
      error = connection.LastError();
      return std::nullopt;
    }
    // A NULL cell reads as 0; COALESCE already makes a schema with no tables sum to 0.
    total += std::stoull(size.Rows()[0][0].value_or("0"));
  }
  return total;
}

std::string BackupFolderOf(session::RunContext& context) {
  config::Config* config = context.Session().Config();
  // Without a loaded configuration the backup path is passed empty to dbupdate::BackupRoot
  // alongside the system path.
  return dbupdate::BackupRoot(context.PathSistema(), config ? config->Sistema().PathBackup() : "");
}

std::optional<std::uint64_t> FreeSpaceFor(platform::FileSystem& files, const std::string& path) {
  std::string existing = path;
  // Climbs to the nearest folder that exists, since the target folder may not have been created
  // yet.
  while (!existing.empty() && !files.Stat(existing).directory) {
    // The folder above, by the system's separators; a name without one has none above it.
    if (platform::WithTrailingSeparator(existing) == existing) existing.pop_back();
    const std::string above = platform::FolderOf(existing);
    // FolderOf yields "./" for a bare name. That ends the climb unless the path itself began with
    // "./", so a bare name that is not a folder gives nullopt.
    existing = above == "./" && !existing.starts_with("./") ? std::string() : above;
  }
  if (existing.empty()) return std::nullopt;
  std::error_code error;
  return files.FreeSpace(existing, error);
}

std::string FormatSize(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  const char* const units[] = {"KB", "MB", "GB", "TB"};
  size_t unit = 0;
  std::uint64_t scale = 1024;
  // Scales up while the value would still be 1024 or more in the current unit, stopping at TB:
  // 5,000,000 bytes stops at MB, with scale 1,048,576.
  while (unit + 1 < std::size(units) && bytes / scale >= 1024) {
    scale *= 1024;
    ++unit;
  }
  // In tenths, rounded; the decimal comma is the Brazilian one, whatever the locale.
  const std::uint64_t tenths = (bytes * 10 + scale / 2) / scale;
  // For 5,000,000 bytes, (50,000,000 + 524,288) / 1,048,576 = 48 tenths, printed as "4,8 MB".
  return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " " + units[unit];
}

bool Preflight::Room(const std::string& folder, std::uint64_t needed) {
  // Nothing needed, or free space that cannot be measured, lets the run go on; only a known
  // shortfall refuses it.
  if (needed == 0) return true;
  const std::optional<std::uint64_t> free = FreeSpaceFor(context_.Files(), folder);
  if (!free || *free >= needed) return true;
  context_.Status("Espaço insuficiente em " + folder + ": são necessários " + FormatSize(needed) +
                  " e há " + FormatSize(*free) + " livres. Nada foi alterado.");
  return false;
}

bool Preflight::CheckFreeSpace(const std::string& conexao, const std::vector<std::string>& packages,
                               bool backup) {
  std::uint64_t dumps = 0;
  if (backup) {
    std::string error;
    // A failed dump estimate counts as 0 bytes, as do packages whose size the server does not
    // give.
    dumps = DumpEstimate(context_, conexao, error).value_or(0);
  }
  std::uint64_t sizes = 0;
  for (const std::string& package : packages)
    sizes += api_.DownloadSize(package).value_or(0);
  // The backup folder must hold the dumps, and the system folder the packages plus the dumps; &&
  // stops at the first shortfall, so only one message is shown.
  return Room(BackupFolderOf(context_), dumps) && Room(context_.PathSistema(), sizes + dumps);
}

}  // namespace app
