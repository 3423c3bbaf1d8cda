#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// What to start: the program (looked up on PATH when it has no folder in its name) and its
// arguments, which reach it unchanged (on Windows an argument that cannot, one holding a NUL
// character or bytes that are not UTF-8, keeps the program from starting).
struct ProcessSpec {
  std::vector<std::string> argv;
  // Standard input comes from this file when set.
  std::optional<std::string> stdinPath;
  // Standard input is these bytes when set, handed over through a socket (a pipe on Windows),
  // never through a file (what must not touch the disk in the clear). Only for Run.
  std::optional<std::string> stdinBytes;
  // Standard output goes to this file (created or truncated, mode 0600 on POSIX) when set.
  std::optional<std::string> stdoutPath;
  // Standard error goes to this file likewise when set.
  std::optional<std::string> stderrPath;
  // Asked while the program runs; true ends it (the operator stopped the run).
  std::function<bool()> stopRequested;
  // A program still running after this long is ended.
  std::optional<std::chrono::milliseconds> timeLimit;
};

struct ProcessResult {
  bool started = false;
  int exitCode = -1;      // -1 when the process was ended by a signal or never started
  std::string error;      // why it could not be started
  bool stopped = false;   // ended because stopRequested answered true
  bool timedOut = false;  // ended because it ran past timeLimit
};

// Starts programs without a shell and waits for them.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  virtual ProcessResult Run(const ProcessSpec& command) const = 0;
  // Starts a program in a session of its own and does not wait: it outlives this process.
  // True when it could be started.
  virtual bool StartDetached(const ProcessSpec& command) const = 0;

  // The real runner. The result belongs to the platform layer and is never deleted.
  static const ProcessRunner& Default();
};

}  // namespace platform
