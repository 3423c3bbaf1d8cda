#include "dbupdate/BackupDump.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "platform/PathText.h"
#include "platform/ProgramSearch.h"
#include "text/Text.h"

namespace dbupdate {
namespace {

constexpr std::string_view kDumpCompleted = "-- Dump completed";
// Enough to hold the trailer line and its line end.
constexpr std::uint64_t kTail = 256;

std::runtime_error SystemError(const char* what, const std::string& path,
                               const std::error_code& error) {
  return std::runtime_error(std::string(what) + " \"" + path + "\": " + platform::Reason(error));
}

bool IsProgram(platform::FileSystem& files, const std::string& path) {
  return platform::IsRegularFile(files, path) && files.CanExecute(path);
}

}  // namespace

std::string FindTool(platform::FileSystem& files, const std::string& pathSistema,
                     std::string_view name) {
  const std::string program = platform::ProgramFileName(name);
  if (IsProgram(files, pathSistema + program)) return pathSistema + program;
  for (const std::string& folder : platform::ProgramSearchFolders()) {
    if (IsProgram(files, folder + program)) return folder + program;
  }
  return {};
}

std::string FindDumpTool(platform::FileSystem& files, const std::string& pathSistema) {
  return FindTool(files, pathSistema, kDumpTool);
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

DumpOptionFile::DumpOptionFile(platform::FileSystem& files, const std::string& password) {
  const std::string folderPrefix =
      platform::Utf8FromPath(std::filesystem::temp_directory_path() / "atualizador-");
  std::string folder;
  if (const std::error_code error = files.CreateUniqueFolder(folderPrefix, folder)) {
    throw SystemError("Não foi possível criar a pasta temporária", folderPrefix + "XXXXXX", error);
  }
  folder_.emplace(files, folder);

  const std::string filePrefix = folder + "/cliente-";
  std::string path;
  std::error_code error;
  const std::unique_ptr<platform::WritableFile> file = files.CreateUnique(filePrefix, path, error);
  if (!file) throw SystemError("Não foi possível criar o arquivo", filePrefix + "XXXXXX", error);
  file_.emplace(files, path);
  // The umask may have taken the owner's read right too; the tool must read it, nobody else.
  error = file->SetMode(0600);
  if (error) throw SystemError("Não foi possível proteger o arquivo", path, error);
  error = file->Append("[client]\npassword=" + OptionFileValue(password) + "\n");
  if (!error) error = file->Close();
  if (error) throw SystemError("Falha ao gravar o arquivo", path, error);
}

namespace {

// Whether the last line of `tail`, the end of a dump that began `before` bytes earlier, is the
// trailer.
bool TrailerAtEnd(std::string_view tail, std::uint64_t before) {
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r'))
    tail.remove_suffix(1);
  const std::string_view::size_type lineEnd = tail.find_last_of('\n');
  // A last line longer than the tail is no trailer.
  if (lineEnd == std::string_view::npos && before > 0) return false;
  return tail.substr(lineEnd == std::string_view::npos ? 0 : lineEnd + 1)
      .starts_with(kDumpCompleted);
}

// The last line a tool wrote to its error output: the error that ended it comes after any
// warning.
std::string LastLine(platform::FileSystem& files, const std::string& path) {
  std::error_code error;
  const std::optional<std::string> content = platform::ReadWholeFile(files, path, error);
  if (!content) return {};
  const std::string trimmed = text::Trim(*content);
  return text::Trim(std::string_view(trimmed).substr(trimmed.find_last_of('\n') + 1));
}

std::string WithToolError(std::string reason, const std::string& toolError) {
  if (!toolError.empty()) reason += ": " + toolError;
  return reason;
}

}  // namespace

bool DumpCompleted(platform::FileSystem& files, const std::string& path) {
  std::error_code error;
  const std::unique_ptr<platform::ReadableFile> file = files.OpenForRead(path, error);
  if (!file || file->Size() == 0) return false;
  const std::uint64_t start = file->Size() > kTail ? file->Size() - kTail : 0;
  std::string tail(static_cast<std::size_t>(file->Size() - start), '\0');
  if (file->ReadAt(start, tail.data(), tail.size())) return false;
  return TrailerAtEnd(tail, start);
}

bool DumpCompleted(std::string_view dump) {
  const std::size_t start = dump.size() > kTail ? dump.size() - kTail : 0;
  return TrailerAtEnd(dump.substr(start), start);
}

std::string RunDump(platform::FileSystem& files, const platform::ProcessRunner& processes,
                    const std::string& tool, const DumpSource& source, const std::string& target) {
  platform::ScopedRemoval unfinished(files, target);
  platform::ProcessResult result;
  std::string toolError;
  try {
    const DumpOptionFile options(files, source.password);
    // Beside the option file, in its private folder, and gone before it.
    const platform::ScopedRemoval errors(files, options.Path() + ".erros");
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
    command.stderrPath = errors.Path();
    result = processes.Run(command);
    toolError = LastLine(files, errors.Path());
  } catch (const std::runtime_error& error) {
    // The option file could not be made; the message names it.
    return error.what();
  }
  if (!result.started) return "o programa " + tool + " não pôde ser executado: " + result.error;
  if (result.exitCode < 0) {
    return WithToolError("o programa " + tool + " foi encerrado antes de terminar", toolError);
  }
  if (result.exitCode != 0) {
    return WithToolError(
        "o programa " + tool + " terminou com o código " + std::to_string(result.exitCode),
        toolError);
  }
  if (!DumpCompleted(files, target)) {
    return WithToolError("o arquivo gerado está incompleto (falta a linha final do mysqldump)",
                         toolError);
  }
  unfinished.Release();
  return {};
}

}  // namespace dbupdate
