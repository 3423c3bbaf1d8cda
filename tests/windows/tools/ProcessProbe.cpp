// A program for the process runner's tests. Its arguments come through the C runtime's own
// reading of the command line (wmain), as any program's do. The first one says what to do:
//   args A B ...    prints each following argument as "[A]" on a line of its own, in UTF-8
//   copy            copies standard input to standard output, byte for byte
//   write OUT ERR   writes OUT to standard output and ERR to standard error
//   exit N          ends with status N
//   sleep MS        sleeps that long, then ends with status 0
//   interrupt N     hands its console's interrupts to platform::TerminationSignals, whose first
//                   one prints "primeiro", then interrupts itself N times; ends with status 0
//   released        interrupts itself after a TerminationSignals came and went; ends with
//                   status 8 unless the interrupt ends it first
//   console         prints whether platform::Console takes its standard error for a terminal,
//                   then, with standard error on its own console: that answer, the console's
//                   output code page before, during and after a platform::Console
// The runner gives the probe a console of its own, so its interrupts reach no other program.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "platform/Console.h"
#include "platform/TerminationSignals.h"

namespace {

std::string Utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

bool Write(std::FILE* stream, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

int Copy() {
  char buffer[65536];
  std::size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
    if (std::fwrite(buffer, 1, read, stdout) != read) return 3;
  }
  return std::ferror(stdin) ? 4 : 0;
}

bool Interrupt() {
  return ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
}

int Interrupted(unsigned long times) {
  std::atomic<bool> first{false};
  const platform::TerminationSignals signals(
      [&first] { first = Write(stdout, "primeiro\n") && std::fflush(stdout) == 0; });
  if (!signals.Active()) return 5;
  for (unsigned long i = 0; i < times; ++i) {
    if (!Interrupt()) return 6;
    // The second interrupt is sent only once the first has been handled.
    for (int wait = 0; wait < 200 && !first; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A second interrupt ends the process at once: it is not expected to get this far.
  if (times > 1) std::this_thread::sleep_for(std::chrono::seconds(10));
  return first ? 0 : 7;
}

int Released() {
  {
    const platform::TerminationSignals signals([] {});
  }
  if (!Interrupt()) return 6;
  std::this_thread::sleep_for(std::chrono::seconds(10));
  return 8;  // the interrupt did not end it
}

int ConsoleCodePages() {
  std::string report = std::to_string(platform::Console().ErrorIsTerminal());
  const HANDLE console =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (console == INVALID_HANDLE_VALUE || !::SetStdHandle(STD_ERROR_HANDLE, console)) return 9;
  report += " " + std::to_string(::GetConsoleOutputCP());
  {
    const platform::Console owner;
    report += " " + std::to_string(owner.ErrorIsTerminal()) + " " +
              std::to_string(::GetConsoleOutputCP());
  }
  report += " " + std::to_string(::GetConsoleOutputCP()) + "\n";
  return Write(stdout, report) ? 0 : 3;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (_setmode(_fileno(stdin), _O_BINARY) == -1 || _setmode(_fileno(stdout), _O_BINARY) == -1 ||
      _setmode(_fileno(stderr), _O_BINARY) == -1 || argc < 2) {
    return 2;
  }
  const std::wstring_view mode = argv[1];
  if (mode == L"args") {
    for (int i = 2; i < argc; ++i) {
      if (!Write(stdout, "[" + Utf8(argv[i]) + "]\n")) return 3;
    }
    return 0;
  }
  if (mode == L"copy") return Copy();
  if (mode == L"write" && argc == 4) {
    return Write(stdout, Utf8(argv[2])) && Write(stderr, Utf8(argv[3])) ? 0 : 3;
  }
  if (mode == L"exit" && argc == 3) return static_cast<int>(std::stoul(argv[2]));
  if (mode == L"sleep" && argc == 3) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoul(argv[2])));
    return 0;
  }
  if (mode == L"interrupt" && argc == 3) return Interrupted(std::stoul(argv[2]));
  if (mode == L"released") return Released();
  if (mode == L"console") return ConsoleCodePages();
  return 2;
}
