#include "files/Package.h"

#include <exception>

#include "files/Descompacta.h"
#include "files/ResumableDownload.h"

namespace files {

bool BaixaPacote(session::RunContext& context, api::TApiQuorvel& api, const std::string& ARemoto,
                 const std::string& AArquivo, const std::string& ADestino) {
  const std::string local = context.PathSistema() + AArquivo;
  ResumableDownload download(context, local, AArquivo);
  const FetchResult fetched = download.Fetch(api, ARemoto);
  if (fetched == FetchResult::Refused) {
    context.Status(api.LastMessage());
    return false;
  }
  if (fetched == FetchResult::Incomplete) context.Status(download.Shortfall());
  if (fetched == FetchResult::Incomplete || download.Size() == 0) {
    context.Status("Arquivo não baixado: \"" + AArquivo + "\"");
    return false;
  }
  try {
    download.Commit();
  } catch (const std::runtime_error&) {
    context.Status("Falha ao salvar o arquivo \"" + AArquivo + "\"");
    return false;
  }
  if (!context.Files().Stat(local).exists) return false;
  return DescompactaArquivo(context, local, ADestino);
}

}  // namespace files
