#include "dbupdate/BackupDump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/SystemPaths.h"

namespace dbupdate {
namespace {

constexpr std::string_view kDumpCompleted = "-- Dump completed";
// Enough to hold the trailer line and its line end.
constexpr std::streamoff kTail = 256;

std::runtime_error SystemError(const char* what, const std::string& path, int error) {
  return std::runtime_error(std::string(what) + " \"" + path + "\": " + std::strerror(error));
}

bool IsProgram(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// A writable copy of a mkdtemp/mkstemp pattern.
std::vector<char> Pattern(const std::string& pattern) {
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  return buffer;
}

// One owner of a file descriptor.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ != -1) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  // Closes now, so that a failing close can be reported; false with errno set when it failed.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written == -1 && errno == EINTR) continue;
    if (written == -1) throw SystemError("Falha ao gravar o arquivo", path, errno);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

std::string FindDumpTool(const std::string& pathSistema) {
  const std::string beside = pathSistema + kDumpTool;
  if (IsProgram(beside)) return beside;
  const std::string path = platform::Environment("PATH");
  for (std::string::size_type start = 0; start <= path.size();) {
    const std::string::size_type colon = std::min(path.find(':', start), path.size());
    const std::string folder = path.substr(start, colon - start);
    if (!folder.empty() && folder.front() == '/') {
      const std::string candidate = platform::WithTrailingSeparator(folder) + kDumpTool;
      if (IsProgram(candidate)) return candidate;
    }
    start = colon + 1;
  }
  return {};
}

std::string OptionFileValue(std::string_view value) {
  std::string quoted = "\"";
  for (const char c : value) {
    switch (c) {
      case '\\':
        quoted += "\\\\";
        break;
      case '"':
        quoted += "\\\"";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        quoted += c;
    }
  }
  return quoted + '"';
}

DumpOptionFile::DumpOptionFile(const std::string& password) {
  const std::string folderPattern =
      (std::filesystem::temp_directory_path() / "atualizador-XXXXXX").string();
  std::vector<char> folder = Pattern(folderPattern);
  if (::mkdtemp(folder.data()) == nullptr) {
    throw SystemError("Não foi possível criar a pasta temporária", folderPattern, errno);
  }
  folder_.Reset(folder.data());

  const std::string filePattern = folder_.Path() + "/cliente-XXXXXX";
  std::vector<char> file = Pattern(filePattern);
  FileDescriptor fd(::mkstemp(file.data()));
  if (fd.get() == -1) throw SystemError("Não foi possível criar o arquivo", filePattern, errno);
  file_.Reset(file.data());
  // The umask may have taken the owner's read right too; the tool must read it, nobody else.
  if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0) {
    throw SystemError("Não foi possível proteger o arquivo", Path(), errno);
  }
  WriteAll(fd.get(), "[client]\npassword=" + OptionFileValue(password) + "\n", Path());
  if (!fd.Close()) throw SystemError("Falha ao gravar o arquivo", Path(), errno);
}

bool DumpCompleted(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size <= 0) return false;
  const std::streamoff start = std::max<std::streamoff>(0, size - kTail);
  std::string tail(static_cast<std::size_t>(size - start), '\0');
  if (!in.seekg(start) || !in.read(tail.data(), static_cast<std::streamsize>(tail.size()))) {
    return false;
  }
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r'))
    tail.pop_back();
  const std::string::size_type lineEnd = tail.find_last_of('\n');
  // A last line longer than the tail is no trailer.
  if (lineEnd == std::string::npos && start > 0) return false;
  const std::string_view last =
      std::string_view(tail).substr(lineEnd == std::string::npos ? 0 : lineEnd + 1);
  return last.starts_with(kDumpCompleted);
}

bool RunDump(const platform::ProcessRunner& processes, const std::string& tool,
             const DumpSource& source, const std::string& target) {
  ScopedRemoval unfinished(target);
  platform::ProcessResult result;
  {
    const DumpOptionFile options(source.password);
    platform::ProcessSpec command;
    // The option file must come first: the tool reads it only in that place. "--" keeps a
    // database name that begins with "-" from being taken as an option.
    command.argv = {tool,
                 "--defaults-extra-file=" + options.Path(),
                 "-h",
                 source.host,
                 "-P",
                 std::to_string(std::max(source.port, 0)),
                 "-u",
                 source.user,
                 "--single-transaction",
                 "--routines",
                 "--events",
                 "--triggers",
                 "--hex-blob",
                 "--",
                 source.database};
    command.stdoutPath = target;
    result = processes.Run(command);
  }
  if (!result.started || result.exitCode != 0 || !DumpCompleted(target)) return false;
  unfinished.Release();
  return true;
}

}  // namespace dbupdate
