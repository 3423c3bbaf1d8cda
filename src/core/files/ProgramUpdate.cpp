#include "files/ProgramUpdate.h"

#include "files/Package.h"
#include "platform/Desktop.h"
#include "platform/ProgramSearch.h"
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

// The launcher's file name: nome with the launcher's extension in place of its own (from the
// last dot on), or after it when it has none. Built by hand: the standard library would read
// an accented name in the ANSI code page on Windows.
std::string LauncherName(const std::string& nome) {
  return nome.substr(0, nome.rfind('.')) + platform::LauncherExtension();
}

}  // namespace

void CriaAtalho(platform::FileSystem& files, const std::string& nome, const std::string& arquivo,
                LauncherPlace local) {
  const std::string folder =
      local == LauncherPlace::Autostart ? platform::AutostartFolder() : platform::DesktopFolder();
  // Without the folder the name alone would put the link in the current folder.
  if (folder.empty()) return;
  // A folder that cannot be made shows in the launcher that cannot be written.
  static_cast<void>(files.CreateFolders(folder));
  const std::string path = folder + LauncherName(nome);
  if (files.Stat(path).exists) return;
  platform::WriteLauncher(path, nome, arquivo);
}

bool AtualizaPrograma(session::RunContext& context, api::UpdateServerClient& api,
                      const std::string&, std::string versao) {
  const bool installed =
      InstallProgram(context, api, std::move(versao), "Baixando o programa Quorvel...",
                     "Quorvel.zip", "Quorvel.exe");
  if (installed) {
    CriaAtalho(context.Files(), "Velmora Quorvel", context.PathSistema() + "Quorvel.exe",
               LauncherPlace::Desktop);
    const std::string updater = context.PathSistema() + platform::ProgramFileName("atualizador");
    if (context.Files().Stat(updater).exists) {
      CriaAtalho(context.Files(), "Velmora Atualizador", updater, LauncherPlace::Desktop);
    }
  }
  return installed;
}

bool AtualizaPDV(session::RunContext& context, api::UpdateServerClient& api, std::string versao) {
  const bool installed = InstallProgram(context, api, std::move(versao), "Baixando o Caixa...",
                                        "Caixa.zip", "Caixa.exe");
  if (installed)
    CriaAtalho(context.Files(), "Velmora PDV", context.PathSistema() + "Caixa.exe",
               LauncherPlace::Desktop);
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
