#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace platform {
class Clock;
}

namespace logging {

enum class LogType { Info, Error, Tef };

// The two daily logs in the folder "logs" of the installation folder: the update log (a copy
// of every status line, with "-log") and the diagnostic log (gated by LogAtivo, which nothing
// in this program turns on). One object serves a whole session; its members may be called
// from any thread.
class Logs {
 public:
  // Logs beside the executable, dated by the machine's clock, until SetPastaBase and SetClock.
  // Every file goes through files, which must outlive the object.
  explicit Logs(platform::FileSystem& files = platform::FileSystem::Default());
  // Closes the update log; a failure to close it has nobody left to be told.
  ~Logs();
  Logs(const Logs&) = delete;
  Logs& operator=(const Logs&) = delete;

  // Appends one diagnostic line; does nothing when the text is empty or LogAtivo is off.
  // texto is already in the locale's character set. File errors are raised as
  // std::runtime_error.
  void Log(std::string_view texto, LogType type, bool traduz);
  // Appends one update-log line (UTF-8 in, the locale's character set on disk); the file is
  // opened by the first line and kept open, named after that line's day. File errors are
  // raised as std::runtime_error; after one, the next line opens the file again.
  void LogAtualizacao(std::string_view texto);
  // Full path of today's diagnostic log file; creates the log folder.
  std::string NomeArquivo();

  // Diagnostic log front end: origem + ": " + texto (no ": " when origem is empty).
  void RegistrarLog(std::string_view origem, std::string_view texto, LogType type, bool traduz);
  // Update log front end: trims, skips blanks, passes through the locale's character set.
  void RegistrarLogAtualizacao(std::string_view texto);

  void SetLogAtivo(bool on);
  bool LogAtivo() const;
  void SetLogAtualizacaoAtivo(bool on);
  bool LogAtualizacaoAtivo() const;

  // Where the "logs" folder lives (the installation folder, ending in "/") and the program
  // name that names the diagnostic log. An update log already open stays in its file until
  // FechaLogAtualizacao.
  void SetPastaBase(const std::string& folder, const std::string& programName);
  // The clock that dates files and lines; tests replace it. Null restores the machine's.
  // The clock must outlive its use here.
  void SetClock(const platform::Clock* clock);
  // Closes the update log if open (program end); raises on an output failure.
  void FechaLogAtualizacao();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Control characters and bytes outside 32..126 as readable tags ("[CR]", "[233]").
std::string TraduzControles(std::string_view ansi);

}  // namespace logging
