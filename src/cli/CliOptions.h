#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cli {

// The command line of atualizador-cli once read.
struct CliOptions {
  std::optional<std::string> dir;
  std::optional<std::string> profile;
  // Each box: unset keeps the window's start state.
  std::optional<bool> database, program, pdv, nfe, nfse;
  bool yes = false;
  bool startupOnly = false;
  // Show what a run would do, changing nothing, and stop.
  bool plan = false;
  bool listProfiles = false;
  bool version = false;
  bool help = false;
  // Test the connection of the chosen profile (--profile or the remembered one) and stop.
  bool testConnection = false;
  // Write a profile's four values as the profile dialog saves them, and stop.
  std::optional<std::string> saveProfile;
  std::optional<std::string> server;
  std::optional<int> port;
  // With --save-profile, --database names the data database instead of ticking its box.
  std::optional<std::string> dataDatabase;
  std::optional<std::string> controlDatabase;
  // Erase a profile, and stop.
  std::optional<std::string> removeProfile;
  // Put a backup folder back into the chosen profile's databases and the installation, and stop.
  std::optional<std::string> restore;
  // List the backup folders, the one made before an update left half-done first, and stop.
  bool listBackups = false;
  // Put "atualizador.old" back as the installation's "atualizador", and stop.
  bool rollbackUpdater = false;
  // The program path and every argument that is not an option: the switches, and the
  // dashed arguments the desktop program would ignore. The start-up examines these.
  std::vector<std::string> startupArguments;
};

struct ParseResult {
  CliOptions options;
  std::string error;  // set on a usage error
};

ParseResult ParseCommandLine(const std::vector<std::string>& argv);

const char* UsageText();

}  // namespace cli
