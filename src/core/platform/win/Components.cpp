#include "platform/Components.h"

#include "platform/ProcessRunner.h"
#include "platform/win/WideText.h"

namespace platform {
namespace {

// A system folder as the given call reports it, with a trailing "\"; empty when the call fails.
template <typename Query>
std::string SystemFolder(Query query) {
  std::wstring folder(MAX_PATH, L'\0');
  for (;;) {
    const UINT length = query(folder.data(), static_cast<UINT>(folder.size()));
    if (length == 0) return {};
    if (length < folder.size()) {
      folder.resize(length);
      return win::Narrow(folder) + "\\";
    }
    folder.resize(length);  // the size asked for, its terminator included
  }
}

}  // namespace

// The signature and XML libraries are 32-bit COM servers, used by the 32-bit ERP programs: they
// belong in the system folder of 32-bit programs, SysWOW64 on a 64-bit Windows and System32 on
// a 32-bit one (which has no SysWOW64).
std::string ComponentFolder() {
  std::string folder = SystemFolder(&::GetSystemWow64DirectoryW);
  if (folder.empty()) folder = SystemFolder(&::GetSystemDirectoryW);
  return folder;
}

// regsvr32 started directly, never through "cmd.exe /c": the path is one argument whatever it
// holds. The system's own regsvr32 hands a 32-bit library on to its 32-bit twin. Silent, it
// tells its outcome only by its exit code: 0 when the library registered itself.
Registration RegisterComponent(const std::string& path) {
  const std::string system = SystemFolder(&::GetSystemDirectoryW);
  if (system.empty()) return Registration::Failed;
  ProcessSpec command;
  command.argv = {system + "regsvr32.exe", path, "/s"};
  const ProcessResult result = ProcessRunner::Default().Run(command);
  return result.started && result.exitCode == 0 ? Registration::Registered : Registration::Failed;
}

}  // namespace platform
