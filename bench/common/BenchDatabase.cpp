/*
 * Helpers that point the benchmarks at the private MariaDB server: settings come from environment
 * variables, the connect and execute wrappers end the program on failure, and RunClientScript
 * drives the mariadb command-line client with those same settings. Every failure except the
 * client's own exit status ends the program with status 1 after a message on standard error.
 */
#include "BenchDatabase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "platform/ProcessRunner.h"
#include "platform/SystemPaths.h"

namespace bench {
namespace {

std::string Password() {
  const std::string configured = platform::Environment("ATUALIZADOR_DB_PASSWORD");
  // An unset or empty variable falls back to a fixed default, so the variable is needed only when
  // the server's root password differs.
  return configured.empty() ? "Qv#Velmora2019" : configured;
}

[[noreturn]] void Die(const std::string& message) {
  std::cerr << "bench: " << message << '\n';
  std::exit(1);
}

}  // namespace

db::ConnectionSettings ServerSettings(const std::string& database) {
  const std::string host = platform::Environment("ATUALIZADOR_TEST_DB_HOST");
  const std::string port = platform::Environment("ATUALIZADOR_TEST_DB_PORT");
  if (host.empty() || port.empty()) {
    Die("no MariaDB server: run 'bash scripts/mariadb start DIR' and 'source DIR/env' first");
  }
  db::ConnectionSettings settings;
  settings.host = host;
  // A port that is not a number makes std::stoul throw, and nothing here catches it.
  settings.port = static_cast<unsigned>(std::stoul(port));
  settings.user = "root";
  settings.password = Password();
  settings.database = database;
  settings.characterSet = "utf8";
  return settings;
}

void ConnectOrDie(db::Connection& connection, const db::ConnectionSettings& settings) {
  if (!connection.Connect(settings)) Die("cannot connect: " + connection.LastError());
}

void ExecuteOrDie(db::Connection& connection, const std::string& sql) {
  if (!connection.Execute(sql)) Die(sql + ": " + connection.LastError());
}

int RunClientScript(const std::string& database, const std::string& scriptPath) {
  const db::ConnectionSettings settings = ServerSettings(database);
  // mkstemp fills in the X's in place and creates the file, so optionPath names it afterwards; the
  // descriptor is closed at once because the file is reopened by name below.
  char optionPath[] = "/tmp/bench-client-XXXXXX";
  const int fd = mkstemp(optionPath);
  if (fd < 0) Die("cannot create the client's option file");
  close(fd);
  {
    std::ofstream options(optionPath, std::ios::trunc);
    options << "[client]\nuser=" << settings.user << "\npassword=\"" << settings.password
            << "\"\nhost=" << settings.host << "\nport=" << settings.port << '\n';
  }
  platform::ProcessSpec command;
  command.argv = {"mariadb",
                  std::string("--defaults-extra-file=") + optionPath,
                  "--force",
                  "--default-character-set=utf8",
                  "--database=" + database,
                  "--execute=source " + scriptPath};
  // The client's output and errors are discarded, so statements that fail under --force show only
  // through the exit status.
  command.stdoutPath = "/dev/null";
  command.stderrPath = "/dev/null";
  const platform::ProcessResult result = platform::ProcessRunner::Default().Run(command);
  // The option file is removed before the start check, so it is gone even when Die ends the
  // program.
  std::remove(optionPath);
  if (!result.started) Die("cannot start the mariadb client: " + result.error);
  return result.exitCode;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
