#include "files/ProgramUpdate.h"

#include <filesystem>

#include "files/Package.h"
#include "platform/Desktop.h"
#include "text/Text.h"

namespace files {
namespace {

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// Installs one program package of a version; true when the program file is there afterwards.
bool InstallProgram(session::RunContext& context, api::TApiQuorvel& api, std::string versao,
                    const char* announcement, const std::string& package,
                    const std::string& program) {
  if (text::Trim(versao).empty()) versao = api.maxVersao();
  context.Status(announcement);
  if (!BaixaPacote(context, api, "versao/" + versao + "/" + package, package,
                   context.PathSistema())) {
    return false;
  }
  return Exists(context.PathSistema() + program);
}

bool InstallSchemas(session::RunContext& context, api::TApiQuorvel& api, const char* announcement,
                    const std::string& package, const std::string& folder) {
  context.Status(announcement);
  return BaixaPacote(context, api, "schemas/" + package, package, context.PathSistema() + folder);
}

}  // namespace

void CriaAtalho(const std::string& ANome, const std::string& AArquivo, int ALocal) {
  const std::string folder = ALocal == 1 ? platform::AutostartFolder() : platform::DesktopFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string path =
      folder + std::filesystem::path(ANome).replace_extension(".desktop").string();
  if (Exists(path)) return;
  platform::WriteLauncher(path, ANome, AArquivo);
}

bool AtualizaPrograma(session::RunContext& context, api::TApiQuorvel& api, const std::string&,
                      std::string AVersao) {
  const bool installed =
      InstallProgram(context, api, std::move(AVersao), "Baixando o programa Quorvel...",
                     "Quorvel.zip", "Quorvel.exe");
  if (installed) {
    CriaAtalho("Velmora Quorvel", context.PathSistema() + "Quorvel.exe", 0);
    if (Exists(context.PathSistema() + "atualizador")) {
      CriaAtalho("Velmora Atualizador", context.PathSistema() + "atualizador", 0);
    }
  }
  return installed;
}

bool AtualizaPDV(session::RunContext& context, api::TApiQuorvel& api, std::string AVersao) {
  const bool installed = InstallProgram(context, api, std::move(AVersao), "Baixando o Caixa...",
                                        "Caixa.zip", "Caixa.exe");
  if (installed) CriaAtalho("Velmora PDV", context.PathSistema() + "Caixa.exe", 0);
  return installed;
}

bool AtualizaSchemasNFe(session::RunContext& context, api::TApiQuorvel& api) {
  return InstallSchemas(context, api, "Baixando arquivos NFe...", "nfe.zip", "nfe/schemas");
}

bool AtualizaSchemasNFSe(session::RunContext& context, api::TApiQuorvel& api) {
  return InstallSchemas(context, api, "Baixando arquivos NFSe...", "nfse.zip", "nfse/schemas");
}

bool AtualizaLogoNFSe(session::RunContext& context, api::TApiQuorvel& api) {
  return InstallSchemas(context, api, "Baixando arquivos de Logo da NFSe...", "logo.zip",
                        "nfse/logo");
}

}  // namespace files
