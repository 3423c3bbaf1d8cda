#pragma once

#include <chrono>

#include "db/ConnectionPrompts.h"
#include "db/DataModuleConnections.h"

namespace logging {
class Logs;
}

namespace db {

// The periodic check of the data module's connections, which reconnects after a connection
// loss. Whoever owns a timer calls CheckConnectionsTimer every kCheckInterval while
// TimerEnabled().
class ReconnectWatchdog {
 public:
  static constexpr std::chrono::milliseconds kCheckInterval{150000};

  // Everything must outlive the watchdog.
  ReconnectWatchdog(DataModuleConnections& connections, ConnectionPrompts& prompts,
                    logging::Logs& log)
      : connections_(connections), prompts_(prompts), log_(log) {}

  // Switches the timer on for good: the data module connected at its creation.
  void Start() {
    timerCreated_ = true;
    timerEnabled_ = true;
  }

  // Pings every open connection; after a failure reconnects them, warns, and on the third
  // failed check in a row with the data connection still down asks the program to end.
  [[nodiscard]] bool CheckConnections();
  // The periodic check: a failed check switches the timer off for good and tells the
  // operator to start again.
  void CheckConnectionsTimer();
  // Whether the periodic check is due: on from a connected creation, off after a failure.
  bool TimerEnabled() const { return timerEnabled_; }

  // Whether a failed check reconnected the data connection.
  bool Reconnected() const { return reconnected_; }
  // Failed checks since the last one that ended connected.
  int Tentativa() const { return tentativa_; }

 private:
  // Whether every open connection answers.
  bool Ping();
  // After a failed ping: reconnects, warns, and ends the program after too many attempts.
  void Recover();

  DataModuleConnections& connections_;
  ConnectionPrompts& prompts_;
  logging::Logs& log_;
  int tentativa_ = 0;
  bool reconnected_ = false;
  bool timerCreated_ = false;
  bool timerEnabled_ = false;
};

}  // namespace db
