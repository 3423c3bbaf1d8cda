#include "files/ProgramUpdate.h"

#include <filesystem>

#include "files/Package.h"
#include "platform/Desktop.h"
#include "text/Text.h"

namespace files {
namespace {

// Installs one program package of a version; true when the program file is there afterwards.
bool InstallProgram(session::RunContext& context, api::UpdateServerClient& api, std::string versao,
                    const char* announcement, const std::string& package,
                    const std::string& program) {
  if (text::Trim(versao).empty()) versao = api.maxVersao();
  context.Status(announcement);
  if (!BaixaPacote(context, api, "versao/" + versao + "/" + package, package,
                   context.PathSistema())) {
    return false;
  }
  return context.Files().Stat(context.PathSistema() + program).exists;
}

bool InstallSchemas(session::RunContext& context, api::UpdateServerClient& api,
                    const char* announcement, const std::string& package,
                    const std::string& folder) {
  context.Status(announcement);
  return BaixaPacote(context, api, "schemas/" + package, package, context.PathSistema() + folder);
}

}  // namespace

void CriaAtalho(platform::FileSystem& files, const std::string& nome, const std::string& arquivo,
                int local) {
  const std::string folder = local == 1 ? platform::AutostartFolder() : platform::DesktopFolder();
  // A folder that cannot be made shows in the launcher that cannot be written.
  static_cast<void>(files.CreateFolders(folder));
  const std::string path =
      folder + std::filesystem::path(nome).replace_extension(".desktop").string();
  if (files.Stat(path).exists) return;
  platform::WriteLauncher(path, nome, arquivo);
}

bool AtualizaPrograma(session::RunContext& context, api::UpdateServerClient& api,
                      const std::string&, std::string versao) {
  const bool installed =
      InstallProgram(context, api, std::move(versao), "Baixando o programa Quorvel...",
                     "Quorvel.zip", "Quorvel.exe");
  if (installed) {
    CriaAtalho(context.Files(), "Velmora Quorvel", context.PathSistema() + "Quorvel.exe", 0);
    if (context.Files().Stat(context.PathSistema() + "atualizador").exists) {
      CriaAtalho(context.Files(), "Velmora Atualizador", context.PathSistema() + "atualizador", 0);
    }
  }
  return installed;
}

bool AtualizaPDV(session::RunContext& context, api::UpdateServerClient& api, std::string versao) {
  const bool installed = InstallProgram(context, api, std::move(versao), "Baixando o Caixa...",
                                        "Caixa.zip", "Caixa.exe");
  if (installed) CriaAtalho(context.Files(), "Velmora PDV", context.PathSistema() + "Caixa.exe", 0);
  return installed;
}

bool AtualizaSchemasNFe(session::RunContext& context, api::UpdateServerClient& api) {
  return InstallSchemas(context, api, "Baixando arquivos NFe...", "nfe.zip", "nfe/schemas");
}

bool AtualizaSchemasNFSe(session::RunContext& context, api::UpdateServerClient& api) {
  return InstallSchemas(context, api, "Baixando arquivos NFSe...", "nfse.zip", "nfse/schemas");
}

bool AtualizaLogoNFSe(session::RunContext& context, api::UpdateServerClient& api) {
  return InstallSchemas(context, api, "Baixando arquivos de Logo da NFSe...", "logo.zip",
                        "nfse/logo");
}

}  // namespace files
