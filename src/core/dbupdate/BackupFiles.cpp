#include "dbupdate/BackupFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "config/CriptoU.h"
#include "platform/SystemPaths.h"
#include "text/Text.h"

namespace dbupdate {
namespace {

namespace fs = std::filesystem;

std::runtime_error FileError(const char* what, const std::string& path, const std::string& reason) {
  return std::runtime_error(std::string(what) + " \"" + path + "\": " + reason);
}

std::runtime_error FileError(const char* what, const std::string& path) {
  return FileError(what, path, std::strerror(errno));
}

}  // namespace

ScopedRemoval::~ScopedRemoval() {
  if (path_.empty()) return;
  // A destructor has no one to report to. What could stay behind is readable by this user
  // only, and a dump left in the installation folder is overwritten by the next backup.
  std::error_code ignored;
  fs::remove(path_, ignored);
}

std::string BackupRoot(const std::string& pathSistema, const std::string& pathBackup) {
  const bool absolute = !pathBackup.empty() && pathBackup.front() == '/';
  return platform::WithTrailingSeparator(absolute ? pathBackup : pathSistema + pathBackup);
}

std::string BackupFolder(const std::string& root, std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) {
    throw std::runtime_error("Data e hora fora do alcance do sistema");
  }
  char stamp[32];
  if (std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M", &local) == 0) {
    throw std::runtime_error("Data e hora fora do alcance do sistema");
  }
  return root + stamp + "/";
}

bool CreateBackupFolder(const std::string& root, const std::string& folder) {
  // Why a folder could not be made does not matter here: without it no dump is kept, and
  // the caller reports that.
  std::error_code ec;
  fs::create_directories(root, ec);
  fs::create_directory(folder, ec);
  return fs::is_directory(folder, ec);
}

std::string BytesAsLatin1(std::string_view bytes) {
  std::u32string chars;
  chars.reserve(bytes.size());
  for (const char byte : bytes)
    chars.push_back(static_cast<unsigned char>(byte));
  return text::EncodeUtf8(chars);
}

void ScrambleDump(const std::string& dump, const std::string& work) {
  std::ifstream in(dump, std::ios::binary);
  if (!in) throw FileError("Falha ao ler o arquivo", dump);
  std::error_code ec;
  fs::remove(work, ec);
  if (ec) throw FileError("Falha ao apagar o arquivo", work, ec.message());
  std::ofstream out(work, std::ios::binary | std::ios::trunc);
  if (!out) throw FileError("Falha ao criar o arquivo", work);

  // Lines end at LF only: a CR is data (routine bodies written on Windows keep theirs) and
  // must come back from Decripto like any other byte.
  std::string line;
  while (std::getline(in, line)) {
    out << config::Cripto(BytesAsLatin1(line)) << "\r\n";
    if (!out) throw FileError("Falha ao gravar o arquivo", work);
  }
  if (in.bad()) throw FileError("Falha ao ler o arquivo", dump);
  out.close();
  if (!out) throw FileError("Falha ao gravar o arquivo", work);
  if (std::rename(work.c_str(), dump.c_str()) != 0) {
    throw FileError("Falha ao renomear o arquivo", work);
  }
}

bool MoveInto(const std::string& file, const std::string& folder) {
  const std::string target = folder + fs::path(file).filename().string();
  if (std::rename(file.c_str(), target.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  std::error_code ec;
  fs::copy_file(file, target, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    // Half a dump is no backup.
    fs::remove(target, ec);
    return false;
  }
  // The copy is what counts; a source that stays is removed by its owner's ScopedRemoval.
  fs::remove(file, ec);
  return true;
}

std::vector<std::string> FilesOf(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError)) names.push_back(it->path().filename().string());
  }
  return names;
}

bool HasExtension(std::string_view name, std::string_view extension) {
  return name.size() >= extension.size() &&
         text::SameText(name.substr(name.size() - extension.size()), extension);
}

}  // namespace dbupdate
