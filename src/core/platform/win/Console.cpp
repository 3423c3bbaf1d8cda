#include "platform/Console.h"

#include <windows.h>
// Needs windows.h before it.
#include <shellapi.h>

#include "platform/win/WideText.h"

namespace platform {
namespace {

// Asked of the console itself: the C runtime's _isatty also says yes for the null device.
bool IsConsole(DWORD stream) {
  const HANDLE handle = ::GetStdHandle(stream);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

}  // namespace

Console::Console() {
  if (!IsConsole(STD_OUTPUT_HANDLE) && !IsConsole(STD_ERROR_HANDLE)) return;
  const UINT previous = ::GetConsoleOutputCP();
  if (previous != 0 && previous != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8))
    previousCodePage_ = previous;
}

Console::~Console() {
  // The console outlives the program and goes back to the window that started it; a failure
  // here leaves it in UTF-8, which shows the same text for every ASCII character.
  if (previousCodePage_ != 0) static_cast<void>(::SetConsoleOutputCP(previousCodePage_));
}

bool Console::ErrorIsTerminal() const {
  return IsConsole(STD_ERROR_HANDLE);
}

std::vector<std::string> Console::Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i)
    arguments.push_back(win::Narrow(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

}  // namespace platform
