#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace platform {
class Clock;
}

namespace db {

// The SQL trace of a profile with "Log" set: every statement the data module's connections
// send and every connect and disconnect, each as one dated line appended to a file as it
// comes. Only statement texts and connection targets are traced, never a password or a bound
// value. The latest entries are also kept in memory.
class SqlTrace {
 public:
  static constexpr std::size_t kMaxEntries = 100;

  SqlTrace(platform::FileSystem& files, const platform::Clock& clock);

  // Starts appending to path. False, with Error() saying why, when the file cannot be opened;
  // the entries are then kept in memory only.
  bool Start(const std::string& path);
  bool Active() const { return active_; }
  const std::string& Error() const { return error_; }

  void Add(std::string_view entry);
  const std::deque<std::string>& Entries() const { return entries_; }

 private:
  platform::FileSystem& files_;
  const platform::Clock& clock_;
  std::unique_ptr<platform::WritableFile> file_;
  std::deque<std::string> entries_;
  std::string error_;
  bool active_ = false;
};

// The trace file's name for a data database: the name followed by ".log", with every path
// separator made "_" so that no database name leads the file out of its folder.
std::string TraceFileName(std::string_view database);

}  // namespace db
