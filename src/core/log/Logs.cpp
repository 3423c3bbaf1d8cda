#include "log/Logs.h"

#include <array>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "platform/Charset.h"
#include "platform/Clock.h"
#include "platform/LocalTime.h"
#include "platform/LocaleFormats.h"
#include "platform/PathText.h"
#include "platform/SystemPaths.h"
#include "text/Text.h"

namespace logging {
namespace {

constexpr const char* kLineEnd = "\r\n";
// The update log is written in pieces of this size while the run goes on, the rest at close.
constexpr std::size_t kUpdateBuffer = 128;

[[noreturn]] void Raise(const char* what, const std::string& path, const std::string& reason) {
  throw std::runtime_error(std::string(what) + " (" + path + "): " + reason);
}

[[noreturn]] void Raise(const char* what, const std::string& path, const std::error_code& error) {
  Raise(what, path, platform::Reason(error));
}

// A log file open for appending with the lock that keeps other writers out while it is open.
// The lock goes after the file, so nothing is written to it unlocked.
struct LogFile {
  std::unique_ptr<platform::FileLock> lock;
  std::unique_ptr<platform::WritableFile> file;
  std::string path;

  explicit operator bool() const { return file != nullptr; }
};

// Appends, creating the file when missing. The layer's files are not inherited, or a spawned
// dump tool would keep the lock after we close.
LogFile OpenForAppend(platform::FileSystem& files, const std::string& path) {
  LogFile log;
  log.path = path;
  std::error_code error;
  log.file = files.OpenForAppend(path, 0666, error);
  if (!log.file) Raise("Não foi possível abrir o arquivo de log", path, error);
  log.lock = files.TryLock(path, error);
  if (!log.lock) Raise("Arquivo de log em uso por outro programa", path, error);
  return log;
}

void Write(LogFile& log, std::string_view bytes) {
  if (const std::error_code error = log.file->Append(bytes)) {
    Raise("Não foi possível gravar o arquivo de log", log.path, error);
  }
}

void Close(LogFile log) {
  if (const std::error_code error = log.file->Close()) {
    Raise("Não foi possível fechar o arquivo de log", log.path, error);
  }
}

struct LocalTime {
  std::tm fields{};
  int millisecond = 0;
};

LocalTime ToLocalTime(std::chrono::system_clock::time_point when) {
  const auto second = std::chrono::floor<std::chrono::seconds>(when);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(second);
  LocalTime local;
  if (!platform::ToLocalTime(seconds, local.fields)) {
    throw std::runtime_error("Data e hora fora do alcance do sistema");
  }
  local.millisecond = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(when - second).count());
  return local;
}

// strftime in the current locale; the patterns used here never produce an empty text.
std::string Format(const std::tm& fields, const char* pattern) {
  std::array<char, 128> buffer{};
  const std::size_t size = std::strftime(buffer.data(), buffer.size(), pattern, &fields);
  if (size == 0) throw std::runtime_error(std::string("Data não formatada: ") + pattern);
  return std::string(buffer.data(), size);
}

// text as it stands in a strftime pattern, in the log's character set.
std::string PatternText(const std::string& text) {
  std::string pattern;
  for (const char c : platform::ToLocale(text)) {
    pattern += c;
    if (c == '%') pattern += '%';
  }
  return pattern;
}

// "[dd/mm/yy hh:nn:ss:zzz] " with the system's date and time separators for "/" and ":".
std::string DiagnosticStamp(const LocalTime& now) {
  const std::string date = PatternText(platform::DateSeparator());
  const std::string time = PatternText(platform::TimeSeparator());
  const std::string pattern =
      "%d" + date + "%m" + date + "%y %H" + time + "%M" + time + "%S" + time;
  const std::string millis = std::to_string(now.millisecond);
  return "[" + Format(now.fields, pattern.c_str()) + std::string(3 - millis.size(), '0') + millis +
         "] ";
}

// In the order of LogType.
constexpr std::array<const char*, 3> kPrefixes = {"Info: ", "Erro: ", "TEF : "};

std::string WithoutExtension(const std::string& name) {
  return platform::Utf8FromPath(platform::PathFromUtf8(name).stem());
}

}  // namespace

struct Logs::State {
  explicit State(platform::FileSystem& fileSystem) : files(fileSystem) {
    const std::string executable = platform::ExecutablePath();
    base = platform::FolderOf(executable);
    program = WithoutExtension(executable);
  }
  // What is still buffered reaches the file; nobody is left to hear of a failure.
  ~State() {
    if (updateLog) static_cast<void>(updateLog.file->Append(updatePending));
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  std::chrono::system_clock::time_point Now() const {
    return (clock ? *clock : platform::Clock::Default()).Now();
  }
  std::string LogFolder() const { return base + "logs"; }
  // Today's diagnostic log path, its folder created with any missing parent. Caller holds the
  // lock.
  std::string DiagnosticPath(const std::tm& today) const;
  // The file is named after the day of the run's first line. Caller holds the lock.
  void OpenUpdateLog(const std::tm& today);
  // Buffers bytes for the update log and writes whole buffers, as a fully buffered C stream
  // does. Caller holds the lock.
  void WriteUpdateLog(const std::string& bytes);
  // Writes what is buffered and closes the update log. Caller holds the lock.
  void CloseUpdateLog();

  platform::FileSystem& files;
  std::mutex lock;  // both logs
  std::atomic<bool> logAtivo{false};
  std::atomic<bool> logAtualizacaoAtivo{false};
  std::string base;  // ends with "/"
  std::string program;
  const platform::Clock* clock = nullptr;
  LogFile updateLog;
  std::string updatePending;  // less than a buffer, or exactly one
};

std::string Logs::State::DiagnosticPath(const std::tm& today) const {
  const std::string folder = LogFolder();
  if (const std::error_code error = files.CreateFolders(folder)) {
    Raise("Não foi possível criar a pasta de log", folder, error);
  }
  return folder + "/" + program + "_" + Format(today, "%Y%m%d") + ".txt";
}

void Logs::State::OpenUpdateLog(const std::tm& today) {
  const std::string folder = LogFolder();
  // One level only: the installation folder is there already. Something else in the folder's
  // place shows when the file is opened.
  if (const std::error_code error = files.CreateFolder(folder, 0777);
      error && error != std::errc::file_exists) {
    Raise("Não foi possível criar a pasta de log", folder, error);
  }
  updateLog = OpenForAppend(files, folder + "/logatu_" + Format(today, "%Y%m%d") + ".txt");
  updatePending.clear();
}

void Logs::State::WriteUpdateLog(const std::string& bytes) {
  updatePending += bytes;
  if (updatePending.size() <= kUpdateBuffer) return;
  const std::size_t whole = updatePending.size() - updatePending.size() % kUpdateBuffer;
  try {
    Write(updateLog, std::string_view(updatePending).substr(0, whole));
  } catch (const std::runtime_error&) {
    updateLog = LogFile();  // the next line opens the file again
    updatePending.clear();
    throw;
  }
  updatePending.erase(0, whole);
}

void Logs::State::CloseUpdateLog() {
  LogFile log = std::move(updateLog);
  updateLog = LogFile();
  const std::string pending = std::move(updatePending);
  updatePending.clear();
  if (const std::error_code error = log.file->Append(pending)) {
    Raise("Não foi possível fechar o arquivo de log", log.path, error);
  }
  Close(std::move(log));
}

Logs::Logs(platform::FileSystem& files) : state_(std::make_unique<State>(files)) {}

Logs::~Logs() = default;

void Logs::Log(std::string_view texto, LogType type, bool traduz) {
  State& unit = *state_;
  if (texto.empty() || !unit.logAtivo) return;
  const std::lock_guard guard(unit.lock);
  // One instant per line, so the file's date and the line's stamp always agree.
  const LocalTime now = ToLocalTime(unit.Now());
  const std::string path = unit.DiagnosticPath(now.fields);
  LogFile file = OpenForAppend(unit.files, path);
  const std::string line = DiagnosticStamp(now) + kPrefixes.at(static_cast<std::size_t>(type)) +
                           (traduz ? TraduzControles(texto) : std::string(texto)) + kLineEnd;
  Write(file, line);
  Close(std::move(file));
}

void Logs::LogAtualizacao(std::string_view texto) {
  const std::string trimmed = text::Trim(texto);
  if (trimmed.empty()) return;
  State& unit = *state_;
  const std::lock_guard guard(unit.lock);
  if (!unit.logAtualizacaoAtivo) return;
  const LocalTime now = ToLocalTime(unit.Now());
  if (!unit.updateLog) unit.OpenUpdateLog(now.fields);
  // The date and time come in the locale's character set already; the text is converted to it.
  const std::string line =
      platform::DateTimeText(now.fields) + platform::ToLocale(": " + trimmed + kLineEnd);
  unit.WriteUpdateLog(line);
}

std::string Logs::NomeArquivo() {
  State& unit = *state_;
  const std::lock_guard guard(unit.lock);
  return unit.DiagnosticPath(ToLocalTime(unit.Now()).fields);
}

std::string TraduzControles(std::string_view ansi) {
  // Control bytes with a name of their own; 17 is deliberately "WAK", not DC1.
  static constexpr std::array<const char*, 32> kNames = {
      "NUL",   "SOH",   "STX",   "ETX",   nullptr, "ENQ",   "ACK", nullptr, "BS",    "TAB",   "LF",
      nullptr, "FF",    "CR",    nullptr, nullptr, nullptr, "WAK", nullptr, nullptr, nullptr, "NAK",
      nullptr, nullptr, nullptr, nullptr, nullptr, "ESC",   "FS",  "GS",    nullptr, nullptr};
  std::string result;
  result.reserve(ansi.size());
  for (const char c : ansi) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte <= 126) {
      result += c;
    } else {
      const bool named = byte < kNames.size() && kNames[byte] != nullptr;
      result += "[" + (named ? std::string(kNames[byte]) : std::to_string(byte)) + "]";
    }
  }
  return result;
}

void Logs::SetLogAtivo(bool on) {
  state_->logAtivo = on;
}
bool Logs::LogAtivo() const {
  return state_->logAtivo;
}
void Logs::SetLogAtualizacaoAtivo(bool on) {
  state_->logAtualizacaoAtivo = on;
}
bool Logs::LogAtualizacaoAtivo() const {
  return state_->logAtualizacaoAtivo;
}

void Logs::SetPastaBase(const std::string& folder, const std::string& programName) {
  State& unit = *state_;
  const std::lock_guard guard(unit.lock);
  unit.base = platform::WithTrailingSeparator(folder);
  unit.program = WithoutExtension(programName);
}

void Logs::SetClock(const platform::Clock* clock) {
  State& unit = *state_;
  const std::lock_guard guard(unit.lock);
  unit.clock = clock;
}

void Logs::FechaLogAtualizacao() {
  State& unit = *state_;
  const std::lock_guard guard(unit.lock);
  if (unit.updateLog) unit.CloseUpdateLog();
}

void Logs::RegistrarLog(std::string_view origem, std::string_view texto, LogType type,
                        bool traduz) {
  if (texto.empty()) return;
  std::string line(origem);
  if (!line.empty()) line += ": ";
  line += texto;
  Log(platform::ToLocale(line), type, traduz);
}

void Logs::RegistrarLogAtualizacao(std::string_view texto) {
  const std::string line = text::Trim(texto);
  if (line.empty()) return;
  // The round trip leaves only what the log file's character set can hold.
  LogAtualizacao(platform::FromLocale(platform::ToLocale(line)));
}

}  // namespace logging
