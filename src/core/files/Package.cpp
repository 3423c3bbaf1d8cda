#include "files/Package.h"

#include <exception>

#include "files/Descompacta.h"
#include "files/TempFileSink.h"

namespace files {

bool BaixaPacote(session::RunContext& context, api::TApiQuorvel& api, const std::string& ARemoto,
                 const std::string& AArquivo, const std::string& ADestino) {
  const std::string local = context.PathSistema() + AArquivo;
  TempFileSink sink(context.Files(), local);
  api.Download(ARemoto, sink);
  if (api.LastCode() != 200) {
    context.Status(api.LastMessage());
    return false;
  }
  if (sink.Size() == 0) {
    context.Status("Arquivo não baixado: \"" + AArquivo + "\"");
    return false;
  }
  try {
    sink.Commit();
  } catch (const std::runtime_error&) {
    context.Status("Falha ao salvar o arquivo \"" + AArquivo + "\"");
    return false;
  }
  if (!context.Files().Stat(local).exists) return false;
  return DescompactaArquivo(context, local, ADestino);
}

}  // namespace files
