#include "config/UsuarioAccessor.h"

#include <utility>

#include "config/PropertyAccess.h"

namespace config {
namespace {

constexpr std::string_view kConexao = "Conexao";
constexpr const StringProperty& kConexaoSelecionada =
    FindRow(kUsuarioConexaoStrings, "ConexaoSelecionada");
constexpr const IntegerProperty& kUsuarioCodigo = FindRow(kUsuarioConexaoIntegers, "UsuarioCodigo");

}  // namespace

TUsuario::TUsuario(UserSettingsStore AStore) : RegistryIniStore(std::move(AStore), "") {}

std::string TUsuario::ConexaoSelecionada() {
  return ReadProperty(*this, kConexao, kConexaoSelecionada);
}

void TUsuario::SetConexaoSelecionada(std::string_view AValue) {
  WriteProperty(*this, kConexao, kConexaoSelecionada, AValue);
}

int TUsuario::UsuarioCodigo() {
  return ReadProperty(*this, kConexao, kUsuarioCodigo);
}

void TUsuario::SetUsuarioCodigo(int AValue) {
  WriteProperty(*this, kConexao, kUsuarioCodigo, AValue);
}

}  // namespace config
