#include "db/SqlTrace.h"

#include <ctime>
#include <system_error>

#include "platform/Clock.h"
#include "platform/LocalTime.h"

namespace db {
namespace {

// "dd/mm/yyyy hh:mm:ss" in local time; empty when the time cannot be converted.
std::string Stamp(const platform::Clock& clock) {
  const std::time_t now = std::chrono::system_clock::to_time_t(clock.Now());
  std::tm local{};
  if (!platform::ToLocalTime(now, local)) return std::string();
  char text[32];
  const std::size_t size = std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &local);
  return std::string(text, size);
}

}  // namespace

SqlTrace::SqlTrace(platform::FileSystem& files, const platform::Clock& clock)
    : files_(files), clock_(clock) {}

bool SqlTrace::Start(const std::string& path) {
  active_ = true;
  error_.clear();
  std::error_code error;
  file_ = files_.OpenForAppend(path, 0600, error);
  if (!file_) error_ = path + ": " + platform::Reason(error);
  return file_ != nullptr;
}

void SqlTrace::Add(std::string_view entry) {
  if (!active_) return;
  std::string line = Stamp(clock_) + " " + std::string(entry);
  if (file_) {
    // A trace that can no longer be written stops being written; the work goes on.
    if (const std::error_code error = file_->Append(line + "\n")) {
      error_ = platform::Reason(error);
      file_.reset();
    }
  }
  entries_.push_back(std::move(line));
  if (entries_.size() > kMaxEntries) entries_.pop_front();
}

std::string TraceFileName(std::string_view database) {
  std::string name(database);
  for (char& ch : name) {
    if (ch == '/' || ch == '\\') ch = '_';
  }
  return name + ".log";
}

}  // namespace db
