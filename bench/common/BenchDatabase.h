#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "db/Connection.h"

namespace bench {

// The private MariaDB server a benchmark runs against (scripts/mariadb start DIR, then source
// DIR/env), as root with the updater's password setting.
db::ConnectionSettings ServerSettings(const std::string& database = "");

// Connects or ends the program with a message: a benchmark has nobody to report to.
void ConnectOrDie(db::Connection& connection, const db::ConnectionSettings& settings);
void ExecuteOrDie(db::Connection& connection, const std::string& sql);

// Runs the mariadb command-line client on a script file with the same server settings; the
// password goes through an option file of mode 0600. Returns the client's exit status.
int RunClientScript(const std::string& database, const std::string& scriptPath);

// Seconds since a start.
double SecondsSince(std::chrono::steady_clock::time_point start);

}  // namespace bench
