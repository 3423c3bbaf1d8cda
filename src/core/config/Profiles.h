#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "config/ConexaoProperties.h"
#include "config/IniFile.h"
#include "config/PropertyAccess.h"

namespace config {

// The connection profiles of the configuration file: one section per profile, its name the
// index of every property (rows in ConexaoProperties.h).
class Profiles {
 public:
  Profiles(platform::FileSystem& files, std::string fileName);

  template <typename T>
  auto Get(std::string_view conexao, const Property<T>& property) {
    return ReadProperty(ini_, conexao, property);
  }
  template <typename T>
  void Set(std::string_view conexao, const Property<T>& property, std::type_identity_t<T> value) {
    WriteProperty(ini_, conexao, property, value);
  }

  std::string Servidor(std::string_view conexao) {
    return Get(conexao, FindRow(kConexaoStrings, "Servidor"));
  }
  std::string BancoDados(std::string_view conexao) {
    return Get(conexao, FindRow(kConexaoStrings, "BancoDados"));
  }
  int Porta(std::string_view conexao) { return Get(conexao, FindRow(kConexaoIntegers, "Porta")); }
  std::string ControleServidor(std::string_view conexao) {
    return Get(conexao, FindRow(kConexaoStrings, "ControleServidor"));
  }
  std::string ControleBancoDados(std::string_view conexao) {
    return Get(conexao, FindRow(kConexaoStrings, "ControleBancoDados"));
  }
  int ControlePorta(std::string_view conexao) {
    return Get(conexao, FindRow(kConexaoIntegers, "ControlePorta"));
  }
  bool Log(std::string_view conexao) { return Get(conexao, FindRow(kConexaoBooleans, "Log")); }
  std::string LibraryLocation(std::string_view conexao) {
    return Get(conexao, FindRow(kConexaoStrings, "LibraryLocation"));
  }

  // Not stored: the four databases of a profile (data, control, "Registro", "Versao") share
  // one user, one password and one protocol, so these serve the Controle*, Registro* and
  // Versao* variants too. The password is never to be logged or shown.
  std::string Usuario(std::string_view conexao) const;
  std::string Senha(std::string_view conexao) const;
  std::string Protocolo(std::string_view conexao) const;

 private:
  IniFile ini_;
};

}  // namespace config
