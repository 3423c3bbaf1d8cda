/*
 * Fetches each missing start-up file through a resumable download into the installation folder,
 * which is committed only when the whole file has arrived. One HTTP session is created on the
 * first missing file and reused for the rest, so an installation that already has every file opens
 * no connection.
 */
#include "files/StartupFiles.h"

#include <array>
#include <exception>

#include "config/VendorConstants.h"
#include "files/ResumableDownload.h"
#include "platform/SystemPaths.h"

namespace files {
namespace {

struct StartupFile {
  const char* name;
  const char* errorLine;
};

constexpr std::array<StartupFile, 3> kStartupFiles{{
    {"Quorvel.ini", "Erro ao baixar o arquivo de configurações"},
    {"libeay32.dll", "Erro ao baixar o arquivo libeay32.dll"},
    {"ssleay32.dll", "Erro ao baixar o arquivo ssleay32.dll"},
}};

// One file into the installation folder; false when it did not arrive whole.
bool Fetch(session::RunContext& context, api::HttpSession& http, const std::string& url,
           const std::string& name) {
  ResumableDownload download(context, context.PathSistema() + name, name);
  if (download.Fetch(http, url) != FetchResult::Complete) return false;
  download.Commit();
  return true;
}

}  // namespace

void BaixaArquivosIniciais(session::RunContext& context, const api::HttpSettings& settings) {
  // An empty value counts as unset, so the built-in address is used.
  std::string web = platform::Environment("ATUALIZADOR_WEB_URL");
  if (web.empty()) web = std::string(config::kWebUrlDefault);
  std::unique_ptr<api::HttpSession> http;
  for (const StartupFile& file : kStartupFiles) {
    // A file that is already present is kept whatever its content; only absent files are fetched.
    if (context.Files().Stat(context.PathSistema() + file.name).exists) continue;
    bool fetched = false;
    try {
      // The session is built inside the try, so a setup failure counts against this file; http
      // stays null, and the next missing file tries to build it again.
      if (!http) http = std::make_unique<api::HttpSession>(settings);
      fetched = Fetch(context, *http, web + "/desktop/" + file.name, file.name);
    } catch (const std::runtime_error&) {
      // The connection could not be set up: the file is reported as not fetched.
      fetched = false;
    }
    // Each failed file gets its own line, and the loop goes on to the next file.
    if (!fetched) context.Status(file.errorLine);
  }
}

}  // namespace files
