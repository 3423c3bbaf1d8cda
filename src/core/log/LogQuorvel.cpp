#include "log/LogQuorvel.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "platform/Charset.h"
#include "platform/Clock.h"
#include "platform/SystemPaths.h"
#include "text/Text.h"

namespace logging {
namespace {

constexpr const char* kLineEnd = "\r\n";

// Reached only while an error is already on its way or at process exit, where a failed close
// has nobody left to tell; every other close goes through Close().
struct FileCloser {
  void operator()(std::FILE* file) const noexcept { static_cast<void>(std::fclose(file)); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void Raise(const char* what, const std::string& path, const std::string& reason) {
  throw std::runtime_error(std::string(what) + " (" + path + "): " + reason);
}

// Reads errno before anything else can change it.
[[noreturn]] void RaiseErrno(const char* what, const std::string& path) {
  const int error = errno;
  Raise(what, path, std::system_category().message(error));
}

// Appends, creating the file when missing, and keeps other writers out while it is open. The
// descriptor is not inherited, or a spawned dump tool would keep the lock after we close.
FilePtr OpenForAppend(const std::string& path) {
  FilePtr file(std::fopen(path.c_str(), "abe"));
  if (!file) RaiseErrno("Não foi possível abrir o arquivo de log", path);
  if (flock(fileno(file.get()), LOCK_EX | LOCK_NB) != 0) {
    RaiseErrno("Arquivo de log em uso por outro programa", path);
  }
  return file;
}

void Write(std::FILE* file, const std::string& bytes, const std::string& path) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    RaiseErrno("Não foi possível gravar o arquivo de log", path);
  }
}

void Close(FilePtr file, const std::string& path) {
  if (std::fclose(file.release()) != 0)
    RaiseErrno("Não foi possível fechar o arquivo de log", path);
}

struct LocalTime {
  std::tm fields{};
  int millisecond = 0;
};

LocalTime ToLocalTime(std::chrono::system_clock::time_point when) {
  const auto second = std::chrono::floor<std::chrono::seconds>(when);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(second);
  LocalTime local;
  if (localtime_r(&seconds, &local.fields) == nullptr) {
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

// "[dd/mm/yy hh:nn:ss:zzz] "
std::string DiagnosticStamp(const LocalTime& now) {
  const std::string millis = std::to_string(now.millisecond);
  return "[" + Format(now.fields, "%d/%m/%y %H:%M:%S") + ":" + std::string(3 - millis.size(), '0') +
         millis + "] ";
}

// In the order of TLogType.
constexpr std::array<const char*, 3> kPrefixes = {"Info: ", "Erro: ", "TEF : "};

std::string WithoutExtension(const std::string& name) {
  return std::filesystem::path(name).stem().string();
}

}  // namespace

struct TLogQuorvel::State {
  State() {
    const std::string executable = platform::ExecutablePath();
    base = platform::FolderOf(executable);
    program = WithoutExtension(executable);
  }

  std::chrono::system_clock::time_point Now() const {
    return (clock ? *clock : platform::Clock::Default()).Now();
  }
  std::string LogFolder() const { return base + "logs"; }
  // Today's diagnostic log path, its folder created with any missing parent. Caller holds the
  // lock.
  std::string DiagnosticPath(const std::tm& today) const;
  // The file is named after the day of the run's first line. Caller holds the lock.
  void OpenUpdateLog(const std::tm& today);

  std::mutex lock;  // both logs
  std::atomic<bool> logAtivo{false};
  std::atomic<bool> logAtualizacaoAtivo{false};
  std::string base;  // ends with "/"
  std::string program;
  const platform::Clock* clock = nullptr;
  // Declared before the file so that the stdio buffer outlives it.
  std::array<char, 128> updateBuffer{};
  std::string updatePath;
  FilePtr updateLog;
};

std::string TLogQuorvel::State::DiagnosticPath(const std::tm& today) const {
  const std::string folder = LogFolder();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) Raise("Não foi possível criar a pasta de log", folder, error.message());
  return folder + "/" + program + "_" + Format(today, "%Y%m%d") + ".txt";
}

void TLogQuorvel::State::OpenUpdateLog(const std::tm& today) {
  const std::string folder = LogFolder();
  // One level only: the installation folder is there already.
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    RaiseErrno("Não foi possível criar a pasta de log", folder);
  }
  const std::string path = folder + "/logatu_" + Format(today, "%Y%m%d") + ".txt";
  FilePtr file = OpenForAppend(path);
  // A small buffer, never flushed per line: the disk sees the log in pieces and at the end.
  if (std::setvbuf(file.get(), updateBuffer.data(), _IOFBF, updateBuffer.size()) != 0) {
    Raise("Não foi possível preparar o arquivo de log", path, "setvbuf");
  }
  updatePath = path;
  updateLog = std::move(file);
}

TLogQuorvel::TLogQuorvel() : state_(std::make_unique<State>()) {}

TLogQuorvel::~TLogQuorvel() = default;

void TLogQuorvel::Log(std::string_view ATexto, TLogType AType, bool ATraduz) {
  State& unit = *state_;
  if (ATexto.empty() || !unit.logAtivo) return;
  const std::lock_guard guard(unit.lock);
  // One instant per line, so the file's date and the line's stamp always agree.
  const LocalTime now = ToLocalTime(unit.Now());
  const std::string path = unit.DiagnosticPath(now.fields);
  FilePtr file = OpenForAppend(path);
  const std::string line = DiagnosticStamp(now) + kPrefixes.at(static_cast<std::size_t>(AType)) +
                           (ATraduz ? TraduzControles(ATexto) : std::string(ATexto)) + kLineEnd;
  Write(file.get(), line, path);
  Close(std::move(file), path);
}

void TLogQuorvel::LogAtualizacao(std::string_view ATexto) {
  const std::string texto = text::Trim(ATexto);
  if (texto.empty()) return;
  State& unit = *state_;
  const std::lock_guard guard(unit.lock);
  if (!unit.logAtualizacaoAtivo) return;
  const LocalTime now = ToLocalTime(unit.Now());
  if (!unit.updateLog) unit.OpenUpdateLog(now.fields);
  // strftime already speaks the locale's character set; the text is converted to it.
  const std::string line =
      Format(now.fields, "%x %X") + platform::ToLocale(": " + texto + kLineEnd);
  try {
    Write(unit.updateLog.get(), line, unit.updatePath);
  } catch (const std::runtime_error&) {
    unit.updateLog.reset();  // the next line opens the file again
    throw;
  }
}

std::string TLogQuorvel::NomeArquivo() {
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

void TLogQuorvel::SetLogAtivo(bool on) {
  state_->logAtivo = on;
}
bool TLogQuorvel::LogAtivo() const {
  return state_->logAtivo;
}
void TLogQuorvel::SetLogAtualizacaoAtivo(bool on) {
  state_->logAtualizacaoAtivo = on;
}
bool TLogQuorvel::LogAtualizacaoAtivo() const {
  return state_->logAtualizacaoAtivo;
}

void TLogQuorvel::SetPastaBase(const std::string& folder, const std::string& programName) {
  State& unit = *state_;
  const std::lock_guard guard(unit.lock);
  unit.base = platform::WithTrailingSeparator(folder);
  unit.program = WithoutExtension(programName);
}

void TLogQuorvel::SetClock(const platform::Clock* clock) {
  State& unit = *state_;
  const std::lock_guard guard(unit.lock);
  unit.clock = clock;
}

void TLogQuorvel::FechaLogAtualizacao() {
  State& unit = *state_;
  const std::lock_guard guard(unit.lock);
  if (unit.updateLog) Close(std::move(unit.updateLog), unit.updatePath);
}

void TLogQuorvel::RegistrarLog(std::string_view AOrigem, std::string_view ATexto, TLogType AType,
                               bool ATraduz) {
  if (ATexto.empty()) return;
  std::string texto(AOrigem);
  if (!texto.empty()) texto += ": ";
  texto += ATexto;
  Log(platform::ToLocale(texto), AType, ATraduz);
}

void TLogQuorvel::RegistrarLogAtualizacao(std::string_view ATexto) {
  const std::string texto = text::Trim(ATexto);
  if (texto.empty()) return;
  // The round trip leaves only what the log file's character set can hold.
  LogAtualizacao(platform::FromLocale(platform::ToLocale(texto)));
}

}  // namespace logging
