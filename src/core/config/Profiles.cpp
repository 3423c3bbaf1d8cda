#include "config/Profiles.h"

#include <utility>

#include "config/Cripto.h"
#include "platform/SystemPaths.h"

namespace config {
namespace {

// The built-in database password, only ever held scrambled (Cripto).
constexpr std::string_view kSenhaPadrao = "b\u00874gv}~\u0080\u0083rCABJ";
// Replaces the built-in password when set, for installations whose server has another one.
constexpr const char* kSenhaVariavel = "ATUALIZADOR_DB_PASSWORD";

}  // namespace

Profiles::Profiles(platform::FileSystem& files, std::string fileName)
    : ini_(files, std::move(fileName)) {}

std::string Profiles::Usuario(std::string_view) const {
  return "root";
}

std::string Profiles::Senha(std::string_view) const {
  std::string senha = platform::Environment(kSenhaVariavel);
  return senha.empty() ? Decripto(kSenhaPadrao) : senha;
}

std::string Profiles::Protocolo(std::string_view) const {
  return "MariaDB-10";
}

}  // namespace config
