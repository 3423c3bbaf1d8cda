#include "Xvfb.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

extern char** environ;

namespace testsupport {
namespace {

constexpr char kProgram[] = "Xvfb";
// A server is usually up in well under a second; a loaded machine gets plenty of slack.
constexpr std::chrono::seconds kStartLimit{30};

std::string ErrnoText(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// One owner of a file descriptor.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// One owner of a posix_spawn_file_actions_t.
class FileActions {
 public:
  FileActions() {
    if (posix_spawn_file_actions_init(&actions_) != 0) throw std::runtime_error("out of memory");
  }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

void Check(int rc, const char* what) {
  if (rc != 0) throw std::runtime_error(std::string(what) + ": " + std::strerror(rc));
}

// The server writes its display number and a line break to the pipe once it accepts clients; the
// pipe reaches its end instead when the server dies first.
std::string ReadDisplayNumber(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  std::string text;
  while (text.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      throw std::runtime_error("Xvfb gave no display number within " +
                               std::to_string(kStartLimit.count()) + " s");
    }
    pollfd readable{fd, POLLIN, 0};
    const int ready = poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) throw std::runtime_error(ErrnoText("poll"));
    if (ready <= 0) continue;
    char buffer[32];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno != EINTR) throw std::runtime_error(ErrnoText("read"));
    if (got == 0) throw std::runtime_error("Xvfb ended before it accepted clients");
    if (got > 0) text.append(buffer, static_cast<size_t>(got));
  }
  text.erase(text.find('\n'));
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    throw std::runtime_error("Xvfb gave \"" + text + "\" as its display number");
  }
  return text;
}

// Asks the server to end (it removes its socket and lock file then) and waits for it. Returns
// what went wrong, or nothing.
std::string Stop(pid_t pid) {
  if (kill(pid, SIGTERM) != 0) return ErrnoText("cannot stop Xvfb");
  pid_t waited = 0;
  do {
    waited = waitpid(pid, nullptr, 0);
  } while (waited == -1 && errno == EINTR);
  if (waited != pid) return ErrnoText("cannot wait for Xvfb");
  return {};
}

}  // namespace

Xvfb::Xvfb(const std::string& screen) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error(ErrnoText("pipe2"));
  Fd readEnd(ends[0]);
  Fd writeEnd(ends[1]);

  const std::string logPath = logDir_.Path() + "Xvfb.log";
  FileActions actions;
  // Dup'ing a descriptor onto itself clears close-on-exec in the child only.
  Check(posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), writeEnd.get()),
        "posix_spawn_file_actions_adddup2");
  Check(posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, logPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600),
        "posix_spawn_file_actions_addopen");
  Check(posix_spawn_file_actions_adddup2(actions.get(), STDERR_FILENO, STDOUT_FILENO),
        "posix_spawn_file_actions_adddup2");

  const std::string fdText = std::to_string(writeEnd.get());
  const char* const args[] = {kProgram,  "-displayfd", fdText.c_str(), "-nolisten", "tcp",
                              "-screen", "0",          screen.c_str(), nullptr};
  Check(posix_spawnp(&pid_, kProgram, actions.get(), nullptr, const_cast<char* const*>(args),
                     environ),
        "cannot start Xvfb");
  // Only the server may hold the write end, so that its death ends the pipe.
  writeEnd.Close();

  try {
    displayName_ = ":" + ReadDisplayNumber(readEnd.get());
  } catch (const std::runtime_error& e) {
    std::string why = e.what();
    if (const std::string stopError = Stop(pid_); !stopError.empty()) why += "; " + stopError;
    throw std::runtime_error(why + "; its output:\n" + ReadFile(logPath));
  }
}

Xvfb::~Xvfb() {
  if (const std::string error = Stop(pid_); !error.empty()) ADD_FAILURE() << error;
}

bool Xvfb::Installed() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view dirs = path;
  for (;;) {
    const std::string_view::size_type colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    if (dir.empty()) dir = ".";  // an empty entry means the current folder
    if (access((dir + "/" + kProgram).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    dirs.remove_prefix(colon + 1);
  }
}

}  // namespace testsupport
