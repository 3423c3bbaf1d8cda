#include <unistd.h>

#include <clocale>
#include <iostream>

#include "CliApp.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  return cli::RunCli(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr,
                     isatty(STDERR_FILENO) == 1);
}
