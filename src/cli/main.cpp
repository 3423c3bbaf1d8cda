#include <clocale>
#include <iostream>

#include "CliApp.h"
#include "platform/Console.h"
#include "platform/TerminationSignals.h"
#include "session/StopSignal.h"

int main(int argc, char** argv) {
  // The interrupt key or a termination request stops the run at its next safe point, as the
  // window's stop does; a second one ends the program at once.
  session::StopSignal stop;
  const platform::TerminationSignals signals([&stop] { stop.Request(); });
  std::setlocale(LC_ALL, "");
  const platform::Console console;
  const int status = cli::RunCli(platform::Console::Arguments(argc, argv), std::cout, std::cerr,
                                 console.ErrorIsTerminal(), &stop);
  // Written out while the console still reads UTF-8.
  std::cout.flush();
  return status;
}
