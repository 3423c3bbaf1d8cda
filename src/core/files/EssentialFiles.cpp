#include "files/EssentialFiles.h"

#include <exception>
#include <stdexcept>

#include "api/JsonReply.h"
#include "files/ResumableDownload.h"
#include "platform/Components.h"
#include "platform/HostInfo.h"
#include "platform/TempFileBeside.h"

namespace files {
namespace {

// Only a name that stays inside the installation folder may come from the server's list.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos && name.find(':') == std::string::npos;
}

bool NeedsFetching(platform::FileSystem& files, const nlohmann::json& entry,
                   const std::string& name, const std::string& local) {
  // The update server's own TLS libraries are never replaced from the list.
  if (name == "libeay32.dll" || name == "ssleay32.dll") return false;
  const platform::FileInfo info = files.Stat(local);
  if (!info.exists) return true;
  const nlohmann::json& size = api::RequireMember(entry, "file_size", "list");
  if (!size.is_number_integer())
    throw api::ReplyError("Resposta inválida do servidor (list): file_size");
  if (info.regular) return info.size != size.get<std::uint64_t>();
  // A link: the size of the file it names.
  std::error_code error;
  const auto file = files.OpenForRead(local, error);
  return !file || file->Size() != size.get<std::uint64_t>();
}

// Copies a library into the component folder when not there yet; a copy that fails shows in
// the registration that follows.
void CopyLibrary(session::RunContext& context, const std::string& folder, const std::string& name) {
  platform::FileSystem& files = context.Files();
  const std::string target = folder + name;
  if (files.Stat(target).exists) return;
  context.Status("Copiando arquivo: " + target);
  if (!files.CreateFolders(folder)) {
    static_cast<void>(platform::CopyFileAtomically(files, context.PathSistema() + name, target));
  }
}

// A registration that failed is told as such, not as registered.
void Register(session::RunContext& context, const std::string& folder, const std::string& name) {
  switch (platform::RegisterComponent(folder + name)) {
    case platform::Registration::Registered:
      context.Status("DLL Registrada: " + folder + name);
      break;
    case platform::Registration::Failed:
      context.Status("Erro ao registrar a DLL " + name);
      break;
    case platform::Registration::NoRegistry:
      break;
  }
}

}  // namespace

bool CheckEssentialFiles(session::RunContext& context, api::UpdateServerClient& api) {
  bool result = false;
  const auto list = api.List(platform::MachineIs64Bit() ? "64" : "32");
  if (api.LastCode() != 200 || !list) {
    context.Status(api.LastMessage());
    return false;
  }
  for (const nlohmann::json& entry : *list) {
    const std::string name = api::RequireText(entry, "name", "list");
    if (!IsPlainFileName(name)) {
      context.Status("Nome de arquivo inválido na lista de arquivos essenciais: " + name);
      result = false;
      continue;
    }
    const std::string local = context.PathSistema() + name;
    if (NeedsFetching(context.Files(), entry, name, local)) {
      context.Status("Download do arquivo: " + name);
      try {
        ResumableDownload download(context, local, name);
        const FetchResult fetched = download.Fetch(api, api::RequireText(entry, "path", "list"));
        if (fetched == FetchResult::Refused) {
          context.Status(api.LastMessage());
          return result;
        }
        if (fetched == FetchResult::Incomplete) throw std::runtime_error(download.Shortfall());
        if (download.Size() > 0) download.Commit();
      } catch (const std::runtime_error& error) {
        context.Status("Erro no download dos arquivos essenciais");
        context.Status(error.what());
        result = false;
        continue;
      }
    }
    result = true;
  }
  if (context.choices.SchemasNFe || context.choices.SchemasNFSe) RegistrarCapicom(context);
  return result;
}

bool RegistrarCapicom(session::RunContext& context) {
  const std::string folder = platform::ComponentFolder();
  const std::string& path = context.PathSistema();
  platform::FileSystem& files = context.Files();
  if (files.Stat(path + "capicom.dll").exists) {
    CopyLibrary(context, folder, "capicom.dll");
    Register(context, folder, "capicom.dll");
  }
  if (!files.Stat(path + "msxml5.dll").exists) return true;
  CopyLibrary(context, folder, "msxml5.dll");
  if (files.Stat(path + "msxml5r.dll").exists) CopyLibrary(context, folder, "msxml5r.dll");
  Register(context, folder, "msxml5.dll");
  return true;
}

}  // namespace files
