/*
 * Starts external programs with posix_spawnp, either waiting for them to end or leaving them
 * detached in a new session. Run can pass a buffer to the program's standard input: a separate
 * thread writes it through a Unix socket pair while the calling thread polls waitpid. During that
 * polling a requested stop sends SIGTERM and a passed time limit sends SIGKILL. Spawn sets up the
 * signal state and the redirections that both paths use. Small owner classes release the spawn
 * objects and descriptors on every early return, and Default hands out one shared runner.
 */
#include "platform/ProcessRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

// Passed to posix_spawnp so that the program inherits this process's environment.
extern char** environ;

namespace platform {
namespace {

// The sleep between polls in Run; it bounds how late a stop, a passed deadline or the program's
// end is noticed.
constexpr std::chrono::milliseconds kPollInterval{50};

// One owner of a posix_spawn_file_actions_t.
class FileActions {
 public:
  // ok_ records whether init succeeded, so the destructor destroys only what was initialised.
  FileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~FileActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

// One owner of a posix_spawnattr_t.
class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = posix_spawnattr_init(&attributes_) == 0; }
  ~SpawnAttributes() {
    if (ok_) posix_spawnattr_destroy(&attributes_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
  bool ok_ = false;
};

// One owner of a file descriptor.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  // The source is left at -1, so exactly one owner closes the descriptor.
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Reset() {
    // Nothing was written through these descriptors that a failed close could lose.
    if (fd_ >= 0) static_cast<void>(close(fd_));
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Hands the bytes to the program's standard input and closes it, so the program sees their
// end. A program that ends without reading them all ends the feeding (no SIGPIPE).
void Feed(const Descriptor& socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a peer that has gone into an EPIPE error instead of a signal;
    // this flag needs a socket, which is why Run uses a socket pair rather than a pipe.
    const ssize_t sent = send(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    // A zero result or any error other than EINTR, such as EPIPE after the program exits, drops
    // the rest of the bytes.
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

class PosixProcessRunner final : public ProcessRunner {
 public:
  ProcessResult Run(const ProcessSpec& command) const override {
    ProcessResult result;
    Descriptor ours;
    Descriptor theirs;
    if (command.stdinBytes) {
      int ends[2] = {-1, -1};
      // SOCK_CLOEXEC keeps both ends out of the program; its standard input still arrives through
      // the dup2 in Spawn, because the new descriptor does not inherit the flag.
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        result.error = std::strerror(errno);
        return result;
      }
      ours = Descriptor(ends[0]);
      theirs = Descriptor(ends[1]);
    }
    pid_t pid = 0;
    // Without stdin bytes theirs holds -1, so Spawn falls back to stdinPath or the inherited
    // standard input.
    if (!Spawn(command, 0, theirs.get(), pid, result.error)) return result;
    result.started = true;
    // Only the program holds its end now: when it goes, the feeding ends.
    theirs.Reset();
    // A jthread joins when it is destroyed, so Run does not return before Feed has finished.
    std::jthread feeder;
    if (command.stdinBytes) {
      feeder = std::jthread(
          [socket = std::move(ours), &bytes = *command.stdinBytes] { Feed(socket, bytes); });
    }
    int status = 0;
    // Unwatched, waitpid blocks (flags 0) and the loop repeats only on EINTR.
    const bool watched = command.stopRequested || command.timeLimit;
    const auto deadline = std::chrono::steady_clock::now() +
                          command.timeLimit.value_or(std::chrono::milliseconds::zero());
    bool signalled = false;
    pid_t waited = 0;
    for (;;) {
      waited = waitpid(pid, &status, watched ? WNOHANG : 0);
      if (waited == -1 && errno == EINTR) continue;
      // Exit on pid (the program ended) or on -1 with any error other than EINTR; 0 means WNOHANG
      // found it still running.
      if (waited != 0) break;
      // Still running: a stop or the time limit ends it, then it is waited for as usual.
      if (!signalled && command.stopRequested && command.stopRequested()) {
        result.stopped = signalled = kill(pid, SIGTERM) == 0;
      } else if (!signalled && command.timeLimit && std::chrono::steady_clock::now() > deadline) {
        result.timedOut = signalled = kill(pid, SIGKILL) == 0;
      }
      std::this_thread::sleep_for(kPollInterval);
    }
    // Only a normal exit sets exitCode; a program ended by a signal leaves it untouched here.
    if (waited == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
  }

  bool StartDetached(const ProcessSpec& command) const override {
    pid_t pid = 0;
    std::string error;
    // No thread would feed the bytes for a program nobody waits for, so the request is refused.
    if (command.stdinBytes) return false;
    // POSIX_SPAWN_SETSID puts the program in a session of its own; its pid is never waited for.
    return Spawn(command, POSIX_SPAWN_SETSID, -1, pid, error);
  }

 private:
  // stdinFd, when not -1, becomes the program's standard input.
  static bool Spawn(const ProcessSpec& command, short flags, int stdinFd, pid_t& pid,
                    std::string& error) {
    // argv[0] is the program that posix_spawnp searches for in PATH.
    if (command.argv.empty()) {
      error = "nenhum programa informado";
      return false;
    }
    // The program starts with no signal blocked and the usual stop signals at their default,
    // whatever this process has arranged for its own threads.
    SpawnAttributes attributes;
    sigset_t none;
    sigset_t stops;
    if (!attributes.ok() || sigemptyset(&none) != 0 || sigemptyset(&stops) != 0 ||
        sigaddset(&stops, SIGINT) != 0 || sigaddset(&stops, SIGTERM) != 0 ||
        posix_spawnattr_setsigmask(attributes.get(), &none) != 0 ||
        posix_spawnattr_setsigdefault(attributes.get(), &stops) != 0 ||
        posix_spawnattr_setflags(
            attributes.get(),
            static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)) != 0) {
      // A fixed text, because the individual codes of these calls are not kept.
      error = "posix_spawnattr";
      return false;
    }
    FileActions actions;
    if (!actions.ok()) {
      error = std::strerror(errno);
      return false;
    }
    int rc = 0;
    // A stdin descriptor wins over stdinPath; with neither, the program inherits this process's
    // standard input.
    if (stdinFd >= 0) {
      rc = posix_spawn_file_actions_adddup2(actions.get(), stdinFd, STDIN_FILENO);
    } else if (command.stdinPath) {
      rc = posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, command.stdinPath->c_str(),
                                            O_RDONLY, 0);
    }
    if (rc != 0) {
      error = std::strerror(rc);
      return false;
    }
    const std::pair<int, const std::optional<std::string>*> redirections[] = {
        {STDOUT_FILENO, &command.stdoutPath}, {STDERR_FILENO, &command.stderrPath}};
    for (const auto& [fd, path] : redirections) {
      if (!*path) continue;
      rc = posix_spawn_file_actions_addopen(actions.get(), fd, (*path)->c_str(),
                                            O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (rc != 0) {
        error = std::strerror(rc);
        return false;
      }
    }
    std::vector<char*> argv;
    argv.reserve(command.argv.size() + 1);
    for (const std::string& arg : command.argv)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    rc = posix_spawnp(&pid, argv[0], actions.get(), attributes.get(), argv.data(), environ);
    if (rc != 0) {
      error = std::strerror(rc);
      return false;
    }
    return true;
  }
};

}  // namespace

const ProcessRunner& ProcessRunner::Default() {
  // A function-local static: it is built once, on the first call, and that construction is
  // thread-safe.
  static const PosixProcessRunner runner;
  return runner;
}

}  // namespace platform
