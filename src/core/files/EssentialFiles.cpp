#include "files/EssentialFiles.h"

#include <exception>
#include <stdexcept>

#include "api/JsonReply.h"
#include "files/ResumableDownload.h"
#include "platform/Components.h"
#include "platform/HostInfo.h"
#include "platform/PathText.h"
#include "platform/TempFileBeside.h"

namespace files {

bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos && name.find(':') == std::string::npos;
}

bool IsTlsLibrary(const std::string& name) {
  return platform::SameFileName(name, "libeay32.dll") ||
         platform::SameFileName(name, "ssleay32.dll");
}

namespace {

bool NeedsFetching(platform::FileSystem& files, const nlohmann::json& entry,
                   const std::string& name, const std::string& local) {
  if (IsTlsLibrary(name)) return false;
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

enum class EntryOutcome {
  Done,     // the file is current: fetched and saved, or not needed
  Failed,   // shown; the check goes on with the next entry
  Refused,  // the server refused the download: shown, and the check ends
};

// Brings one list entry's file into the installation folder when it is missing or differs.
EntryOutcome FetchEntry(session::RunContext& context, api::UpdateServerClient& api,
                        const nlohmann::json& entry) {
  const std::string name = api::RequireText(entry, "name", "list");
  if (!IsPlainFileName(name)) {
    context.Status("Nome de arquivo inválido na lista de arquivos essenciais: " + name);
    return EntryOutcome::Failed;
  }
  const std::string local = context.PathSistema() + name;
  if (!NeedsFetching(context.Files(), entry, name, local)) return EntryOutcome::Done;
  context.Status("Download do arquivo: " + name);
  try {
    ResumableDownload download(context, local, name);
    const FetchResult fetched = download.Fetch(api, api::RequireText(entry, "path", "list"));
    if (fetched == FetchResult::Refused) {
      context.Status(api.LastMessage());
      return EntryOutcome::Refused;
    }
    if (fetched == FetchResult::Incomplete) throw std::runtime_error(download.Shortfall());
    if (download.Size() > 0) download.Commit();
  } catch (const std::runtime_error& error) {
    context.Status("Erro no download dos arquivos essenciais");
    context.Status(error.what());
    return EntryOutcome::Failed;
  }
  return EntryOutcome::Done;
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
  const auto list = api.List(platform::MachineIs64Bit() ? "64" : "32");
  if (api.LastCode() != 200 || !list) {
    context.Status(api.LastMessage());
    return false;
  }
  // Every entry must end current; an empty list is a failure too, with its reason.
  bool result = !list->empty();
  if (!result) context.Status("O servidor não listou nenhum arquivo essencial");
  for (const nlohmann::json& entry : *list) {
    switch (FetchEntry(context, api, entry)) {
      case EntryOutcome::Done:
        break;
      case EntryOutcome::Failed:
        result = false;
        break;
      case EntryOutcome::Refused:
        return false;
    }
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
