#pragma once

#include <string>
#include <vector>

namespace testsupport {

using Strings = std::vector<std::string>;

// a followed by b.
inline Strings Concat(Strings a, const Strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The lines every update run opens with, and the closing lines of a run that failed.
inline const Strings kRunOpening = {".", ".", ".", "Início atualização...", ".", ".", "."};
inline const Strings kRunErrorClosing = {".", ".", ".",
                                         "Erro na atualização. Verifique as mensagens anteriores."};

// The start-up's lines about the test installation's update server.
inline const Strings kServerLines = {"Conectado ao servidor de atualização...",
                                     "Versão disponível para download: 1.2.7.0"};

}  // namespace testsupport
