/*
 * Writes the text of a shell script that replaces the updater executable after the given process
 * has exited, then starts the new copy and deletes itself. StartSwapScript runs such a script
 * through /bin/sh, detached, with its output sent to the null device.
 */
#include "platform/SwapScript.h"

#include "platform/Charset.h"
#include "platform/NullDevice.h"
#include "platform/ProcessRunner.h"
#include "platform/ProgramSearch.h"

namespace platform {
namespace {

// A word for sh: single quotes around it, a quote inside as '\''.
std::string Quote(const std::string& word) {
  // Example: it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (char ch : word) {
    if (ch == '\'') {
      quoted += "'\\''";
    } else {
      quoted += ch;
    }
  }
  return quoted + "'";
}

}  // namespace

// The script's last line deletes dir plus this name, so it removes itself only if it was written
// there under this name.
const char* SwapScriptName() {
  return "copia.sh";
}

// dir is joined to names directly, so it must end with "/"; kill -0 checks once a second whether
// pid is still alive.
std::optional<std::string> SwapScript(const std::string& exe, const std::string& dir, long pid) {
  const std::string novo = Quote(dir + "atualizador.new");
  return ToLocale(
      "#!/bin/sh\n"
      "while kill -0 " +
      std::to_string(pid) +
      " 2>/dev/null; do sleep 1; done\n"
      "mv -f " +
      novo + " " + Quote(exe) +
      "\n"
      "chmod 755 " +
      Quote(exe) +
      "\n"
      "cd " +
      Quote(dir) + " && ./" + ProgramFileName("atualizador") +
      " </dev/null >/dev/null 2>&1 &\n"
      "rm -f " +
      Quote(dir + SwapScriptName()) + "\n");
}

bool StartSwapScript(const std::string& path) {
  ProcessSpec command;
  // sh reads the script, so the file needs no execute permission.
  command.argv = {"/bin/sh", path};
  command.stdoutPath = NullDevice();
  command.stderrPath = NullDevice();
  return ProcessRunner::Default().StartDetached(command);
}

}  // namespace platform
