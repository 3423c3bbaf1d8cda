#include "platform/SwapScript.h"

#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <limits>

#include "platform/ProgramSearch.h"
#include "platform/win/ComApartment.h"
#include "platform/win/WideText.h"
#include "platform/win/WindowsPath.h"

namespace platform {
namespace {

// A path inside the batch file: cmd expands %NAME% even between quotes, and "%%" reads as "%".
std::string BatchPath(const std::string& path) {
  std::string escaped;
  for (char ch : win::WithBackslashes(path)) {
    escaped += ch;
    if (ch == '%') escaped += '%';
  }
  return escaped;
}

// UTF-8 to the console's (OEM) code page: cmd reads a batch file in it, not in the ANSI code
// page, so an accented folder written in ANSI names no file at all. None when a character has
// no place in it: its replacement "?" is a wildcard to del, and a best-fit look-alike ("L" for
// "Ł") could name another file.
std::optional<std::string> ConsoleText(const std::string& utf8) {
  const std::wstring wide = win::Widen(utf8);
  if (wide.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  const int size = static_cast<int>(wide.size());
  // A system whose code page is UTF-8 takes neither the flag nor the default-char report.
  const bool utf8Page = ::GetOEMCP() == CP_UTF8;
  const DWORD flags = utf8Page ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL defaulted = FALSE;
  BOOL* report = utf8Page ? nullptr : &defaulted;
  const int length =
      ::WideCharToMultiByte(CP_OEMCP, flags, wide.data(), size, nullptr, 0, nullptr, report);
  if (length <= 0 || defaulted) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(length), '\0');
  if (::WideCharToMultiByte(CP_OEMCP, flags, wide.data(), size, bytes.data(), length, nullptr,
                            report) != length ||
      defaulted) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

const char* SwapScriptName() {
  return "copia.bat";
}

// The script retries the deletion until this process has released its file, so it needs no
// process id.
std::optional<std::string> SwapScript(const std::string& exe, const std::string& dir, long) {
  const std::string program = BatchPath(exe);
  const std::string folder = BatchPath(dir);
  return ConsoleText(
      ":Label1\r\n"
      "@echo off\r\n"
      "del \"" +
      program +
      "\"\r\n"
      "if Exist \"" +
      program +
      "\" goto Label1\r\n"
      "Move \"" +
      folder + "atualizador.new\" \"" + program +
      "\"\r\n"
      "start /d \"" +
      folder + "\" " + ProgramFileName("atualizador") +
      " \r\n"
      "del \"" +
      folder + SwapScriptName() + "\"\r\n");
}

bool StartSwapScript(const std::string& path) {
  // The shell may hand the verb to an extension, which needs COM.
  const win::ComApartment com;
  const std::wstring file = win::Widen(win::WithBackslashes(path));
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // This process ends right after: the shell must be done starting the script before it returns.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.nShow = SW_HIDE;
  return ::ShellExecuteExW(&info) != FALSE;
}

}  // namespace platform
