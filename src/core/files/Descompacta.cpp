#include "files/Descompacta.h"

#include <exception>
#include <optional>
#include <variant>
#include <vector>

#include "files/zip/Extraction.h"
#include "files/zip/Reader.h"

namespace files {
namespace {

std::string FileNameOf(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The lines that say the package was not installed and is kept.
bool NotInstalled(session::RunContext& context, const std::string& arquivo) {
  for (const std::string& line :
       {std::string(" "), std::string(" "),
        std::string("ARQUIVO ABERTO. NÃO FOI POSSÍVEL ATUALIZAR:"), std::string(" "),
        FileNameOf(arquivo), std::string(" "), std::string(" ")}) {
    context.Status(line);
  }
  return false;
}

void ListNames(session::RunContext& context, const std::string& heading,
               const std::vector<std::string>& names) {
  context.Status(heading);
  for (const std::string& name : names)
    context.Status(name);
}

// Shows what went wrong, unless the operator has just seen it, and keeps it in the status
// lines, which reach the update log.
bool Failed(session::RunContext& context, const zip::Failure& failure, const std::string& arquivo,
            const zip::Extraction* extraction = nullptr) {
  if (!failure.alreadyShown) context.Ui().Error(failure.text);
  context.Status(failure.text);
  if (extraction != nullptr && !extraction->Replaced().empty()) {
    ListNames(context, "Arquivos substituídos:", extraction->Replaced());
    ListNames(context, "Arquivos não substituídos:", extraction->NotReplaced());
  }
  return NotInstalled(context, arquivo);
}

}  // namespace

bool DescompactaArquivo(session::RunContext& context, const std::string& arquivo,
                        const std::string& destino) {
  platform::FileSystem& files = context.Files();
  try {
    // A destination that cannot be made is an error of the step: the package stays for
    // another try instead of being deleted unpacked.
    if (const std::error_code error = files.CreateFolders(destino)) {
      return Failed(context, zip::WriteFailure(destino, error), arquivo);
    }
    std::variant<zip::Reader, zip::Failure> opened = zip::Reader::Open(files, arquivo);
    if (const zip::Failure* failure = std::get_if<zip::Failure>(&opened)) {
      return Failed(context, *failure, arquivo);
    }
    zip::Reader& reader = std::get<zip::Reader>(opened);
    zip::Extraction extraction(files, reader, destino, [&](const std::string& text, int attempt) {
      return context.Ui().RetryAfterError(text, attempt);
    });
    for (std::size_t i = 0; i < reader.Count(); ++i) {
      const std::optional<zip::Failure> failure = extraction.Stage(i);
      context.Status("Descompactando o arquivo " + reader.At(i).name + " ... Aguarde ... ");
      if (failure) return Failed(context, *failure, arquivo);
    }
    if (const std::optional<zip::Failure> failure = extraction.Commit()) {
      return Failed(context, *failure, arquivo, &extraction);
    }
    // Installed is installed: a package that cannot be deleted now is deleted before its next
    // download, so the result of the deletion does not change the step's.
    static_cast<void>(files.Remove(arquivo));
    return true;
  } catch (const std::runtime_error&) {
    // Any runtime error of the unpacking, not only an inflater zlib refuses to set up: a status
    // line the update log cannot take, a window that cannot be told. The package was not
    // installed and stays for another try.
    return NotInstalled(context, arquivo);
  }
}

}  // namespace files
