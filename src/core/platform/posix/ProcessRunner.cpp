#include "platform/ProcessRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

extern char** environ;

namespace platform {
namespace {

// One owner of a posix_spawn_file_actions_t.
class FileActions {
 public:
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

class PosixProcessRunner final : public ProcessRunner {
 public:
  ProcessResult Run(const ProcessSpec& command) const override {
    ProcessResult result;
    pid_t pid = 0;
    if (!Spawn(command, nullptr, pid, result.error)) return result;
    result.started = true;
    int status = 0;
    pid_t waited = 0;
    do {
      waited = waitpid(pid, &status, 0);
    } while (waited == -1 && errno == EINTR);
    if (waited == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
  }

  bool StartDetached(const ProcessSpec& command) const override {
    SpawnAttributes attributes;
    if (!attributes.ok() || posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSID) != 0) {
      return false;
    }
    pid_t pid = 0;
    std::string error;
    return Spawn(command, attributes.get(), pid, error);
  }

 private:
  static bool Spawn(const ProcessSpec& command, posix_spawnattr_t* attributes, pid_t& pid,
                    std::string& error) {
    if (command.argv.empty()) {
      error = "nenhum programa informado";
      return false;
    }
    FileActions actions;
    if (!actions.ok()) {
      error = std::strerror(errno);
      return false;
    }
    const std::pair<int, const std::optional<std::string>*> redirections[] = {
        {STDOUT_FILENO, &command.stdoutPath}, {STDERR_FILENO, &command.stderrPath}};
    for (const auto& [fd, path] : redirections) {
      if (!*path) continue;
      const int rc = posix_spawn_file_actions_addopen(actions.get(), fd, (*path)->c_str(),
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

    const int rc = posix_spawnp(&pid, argv[0], actions.get(), attributes, argv.data(), environ);
    if (rc != 0) {
      error = std::strerror(rc);
      return false;
    }
    return true;
  }
};

}  // namespace

const ProcessRunner& ProcessRunner::Default() {
  static const PosixProcessRunner runner;
  return runner;
}

}  // namespace platform
