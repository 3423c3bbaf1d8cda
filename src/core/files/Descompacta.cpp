#include "files/Descompacta.h"

#include <unistd.h>

#include <filesystem>

#include "files/ZipRead.h"

namespace files {
namespace {

std::string FileNameOf(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool DescompactaArquivo(session::RunContext& context, const std::string& AArquivo,
                        const std::string& ADestino) {
  try {
    // A destination that cannot be made is an error of the step: the package stays for
    // another try instead of being deleted unpacked.
    std::filesystem::create_directories(ADestino);
    {
      TZipRead zip(AArquivo, context.Ui());
      zip.DeferReplacements();
      for (int i = 0; i < zip.Count(); ++i) {
        zip.UnZipFile(i, ADestino);
        context.Status("Descompactando o arquivo " + zip.Entry(i).Name + " ... Aguarde ... ");
      }
      zip.ReplaceDeferred();
    }
    // Unpacked is unpacked: a package that cannot be deleted now is deleted before its next
    // download, so the result of the deletion does not change the step's.
    static_cast<void>(::unlink(AArquivo.c_str()));
    return true;
  } catch (const std::exception&) {
    for (const std::string& line :
         {std::string(" "), std::string(" "),
          std::string("ARQUIVO ABERTO. NÃO FOI POSSÍVEL ATUALIZAR:"), std::string(" "),
          FileNameOf(AArquivo), std::string(" "), std::string(" ")}) {
      context.Status(line);
    }
    return false;
  }
}

}  // namespace files
