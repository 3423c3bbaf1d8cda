/*
 * Gives the shell's all-users desktop and startup folders and writes a shell link (.lnk) there
 * that starts a program in its own folder. Each call to WriteLauncher holds COM only for its own
 * duration.
 */
#include "platform/Desktop.h"

#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/win/ComApartment.h"
#include "platform/win/WideText.h"
#include "platform/win/WindowsPath.h"

namespace platform {
namespace {

// A folder the shell knows, with a trailing backslash; empty when the shell has none.
std::string KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  // The buffer is the caller's to free whether or not the call succeeded.
  std::wstring folder = SUCCEEDED(result) && path != nullptr ? path : L"";
  ::CoTaskMemFree(path);
  if (folder.empty()) return {};
  // Added only when missing, so a path that already ends in a backslash does not get a second one.
  if (folder.back() != L'\\') folder += L'\\';
  return win::Narrow(folder);
}

}  // namespace

std::string DesktopFolder() {
  return KnownFolder(FOLDERID_PublicDesktop);
}

std::string AutostartFolder() {
  return KnownFolder(FOLDERID_CommonStartup);
}

const char* LauncherExtension() {
  return ".lnk";
}

bool WriteLauncher(const std::string& path, const std::string& name, const std::string& program) {
  const win::ComApartment com;
  if (!com.Usable()) return false;
  const std::wstring target = win::Widen(win::WithBackslashes(program));
  // Everything up to and including the last backslash: "C:\App\erp.exe" gives "C:\App\". With no
  // backslash, npos + 1 wraps to 0 and the folder is empty.
  const std::wstring folder = target.substr(0, target.find_last_of(L'\\') + 1);

  // Declared after com, so both references release their interfaces before the apartment is left
  // at the end of the scope.
  win::ComRef<IShellLinkW> link;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.Out()))) {
    return false;
  }
  if (FAILED(link->SetDescription(win::Widen(name).c_str())) ||
      FAILED(link->SetPath(target.c_str())) || FAILED(link->SetArguments(L"")) ||
      FAILED(link->SetWorkingDirectory(folder.c_str()))) {
    return false;
  }
  win::ComRef<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.Out()))) return false;
  return SUCCEEDED(file->Save(win::Widen(win::WithBackslashes(path)).c_str(), TRUE));
}

}  // namespace platform
