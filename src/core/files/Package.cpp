/*
 * Downloads a package from the update server through ResumableDownload into the installation
 * folder and, once the whole body has been committed under its name, unpacks it with
 * DescompactaArquivo. Each failure puts a status line and returns false.
 */
#include "files/Package.h"

#include <exception>

#include "files/Descompacta.h"
#include "files/ResumableDownload.h"

namespace files {

bool BaixaPacote(session::RunContext& context, api::UpdateServerClient& api,
                 const std::string& remoto, const std::string& arquivo,
                 const std::string& destino) {
  const std::string local = context.PathSistema() + arquivo;
  ResumableDownload download(context, local, arquivo);
  const FetchResult fetched = download.Fetch(api, remoto);
  if (fetched == FetchResult::Refused) {
    context.Status(api.LastMessage());
    return false;
  }
  if (fetched == FetchResult::Incomplete) context.Status(download.Shortfall());
  // A complete body of zero bytes still counts as not downloaded, so an empty package is never
  // committed or unpacked.
  if (fetched == FetchResult::Incomplete || download.Size() == 0) {
    context.Status("Arquivo não baixado: \"" + arquivo + "\"");
    return false;
  }
  try {
    download.Commit();
  } catch (const std::runtime_error&) {
    context.Status("Falha ao salvar o arquivo \"" + arquivo + "\"");
    return false;
  }
  if (!context.Files().Stat(local).exists) return false;
  return DescompactaArquivo(context, local, destino);
}

}  // namespace files
