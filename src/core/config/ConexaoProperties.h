#pragma once

#include <array>

#include "config/Property.h"

// The properties of a connection profile, one row each; the section is the profile's name.
// A profile names up to four databases: the data database, the control database and the
// optional "Registro" and "Versao" ones. The client library locations are edited by hand only.
namespace config {

inline constexpr auto kConexaoStrings = std::to_array<StringProperty>({
    {"Servidor", "Servidor", ""},
    {"BancoDados", "Alias", ""},
    {"LibraryLocation", "LibraryLocation", "", ReadRule::Plain, kNoSetter},
    {"ControleNome", "ControleNome", ""},
    {"ControleServidor", "ControleServidor", ""},
    {"ControleBancoDados", "ControleAlias", ""},
    {"ControleLibraryLocation", "ControleLibraryLocation", "", ReadRule::Plain, kNoSetter},
    {"RegistroServidor", "RegistroServidor", ""},
    {"RegistroBancoDados", "RegistroAlias", ""},
    {"RegistroLibraryLocation", "RegistroLibraryLocation", "", ReadRule::Plain, kNoSetter},
    {"VersaoServidor", "VersaoServidor", ""},
    {"VersaoBancoDados", "VersaoAlias", ""},
    {"VersaoLibraryLocation", "VersaoLibraryLocation", "", ReadRule::Plain, kNoSetter},
});

// Port 0 leaves the client library's default port.
inline constexpr auto kConexaoIntegers = std::to_array<IntegerProperty>({
    {"Porta", "Porta", 0},
    {"ControlePorta", "ControlePorta", 0},
    {"RegistroPorta", "RegistroPorta", 0},
    {"VersaoPorta", "VersaoPorta", 0},
});

inline constexpr auto kConexaoBooleans = std::to_array<BooleanProperty>({
    {"Log", "Log", false},
    {"Controle", "Controle", false},
    {"Registro", "Registro", false},
    {"Versao", "Versao", false},
});

}  // namespace config
