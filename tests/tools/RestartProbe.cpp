// Stands in for a newly installed updater: when started, it leaves a file named "reiniciado"
// in its working folder holding its arguments, so a test can see that it was started there.
// Asked for "--version", it prints "atualizador" and the version in ATUALIZADOR_PROBE_VERSION
// instead, or, when that is "sem resposta", never answers.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string_view>
#include <thread>

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    const char* version = std::getenv("ATUALIZADOR_PROBE_VERSION");
    const std::string_view text = version ? version : "";
    if (text == "sem resposta") std::this_thread::sleep_for(std::chrono::minutes(1));
    std::cout << "atualizador " << text << '\n';
    return std::cout ? 0 : 1;
  }
  std::ofstream out("reiniciado");
  for (int i = 1; i < argc; ++i)
    out << argv[i] << '\n';
  return out ? 0 : 1;
}
