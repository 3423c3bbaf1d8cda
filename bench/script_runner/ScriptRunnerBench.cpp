// The script runner against the mariadb command-line client: the same script of 20,000
// statements (inserts and updates, one in ten failing) run by both on two fresh databases of
// the same server; both must reach the same end state. Prints the wall times and their ratio.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "BenchDatabase.h"
#include "db/ScriptProcessor.h"

namespace {

constexpr int kStatements = 20000;

// Each tenth statement (i % 10 == 9) inserts into a missing table and fails; of the rest, those
// with i divisible by 3 update one of ids 0 to 499, and all others insert id i. So i = 3 updates
// id 1, i = 4 inserts (4, 28, 'atualização 4') and i = 9 fails.
std::vector<std::string> Statements() {
  std::vector<std::string> statements;
  statements.reserve(kStatements);
  for (int i = 0; i < kStatements; ++i) {
    if (i % 10 == 9) {
      statements.push_back("INSERT INTO tabela_inexistente VALUES (" + std::to_string(i) + ")");
    } else if (i % 3 == 0) {
      statements.push_back("UPDATE t SET v = v + 1, s = CONCAT(s, 'x') WHERE id = " +
                           std::to_string(i / 3 % 500));
    } else {
      statements.push_back("INSERT INTO t (id, v, s) VALUES (" + std::to_string(i) + ", " +
                           std::to_string(i * 7 % 1000) + ", 'atualização " + std::to_string(i) +
                           "')");
    }
  }
  return statements;
}

// Each statement, the last one too, gets the separator: "^\n" for the script runner, ";\n" for the
// client.
std::string Join(const std::vector<std::string>& statements, const std::string& separator) {
  std::string script;
  for (const std::string& statement : statements)
    script += statement + separator;
  return script;
}

// Summarizes t as count/sum of v/total length of s; a failed query gives an error string instead,
// which matches the other side only if it fails with the same error.
std::string EndState(db::Connection& connection) {
  db::ResultSet result;
  if (!connection.Query("SELECT COUNT(*) AS n, SUM(v) AS sv, SUM(LENGTH(s)) AS ss FROM t",
                        result)) {
    return "error: " + connection.LastError();
  }
  return result.Value(0, "n").value_or("") + "/" + result.Value(0, "sv").value_or("") + "/" +
         result.Value(0, "ss").value_or("");
}

// Drops and recreates the database, then seeds 500 rows with ids 100000 to 100499 from MariaDB's
// sequence table.
void FreshDatabase(const std::string& name) {
  db::Connection server;
  bench::ConnectOrDie(server, bench::ServerSettings());
  bench::ExecuteOrDie(server, "DROP DATABASE IF EXISTS " + name);
  bench::ExecuteOrDie(server, "CREATE DATABASE " + name + " CHARACTER SET utf8mb4");
  db::Connection database;
  bench::ConnectOrDie(database, bench::ServerSettings(name));
  bench::ExecuteOrDie(database, "CREATE TABLE t (id INT PRIMARY KEY, v INT, s TEXT)");
  // Rows the updates find.
  bench::ExecuteOrDie(database,
                      "INSERT INTO t (id, v, s) SELECT seq, 0, '' FROM seq_100000_to_100499");
}

}  // namespace

int main() {
  const std::vector<std::string> statements = Statements();
  FreshDatabase("bench_runner");
  FreshDatabase("bench_client");

  db::Connection connection;
  bench::ConnectOrDie(connection, bench::ServerSettings("bench_runner"));
  const std::string runnerScript = Join(statements, "^\n");
  auto start = std::chrono::steady_clock::now();
  // The timing covers building the processor as well as running the script.
  db::ScriptProcessor processor(connection);
  processor.Run(runnerScript);
  const double runnerSeconds = bench::SecondsSince(start);

  const std::string clientPath = "/tmp/bench-client-script.sql";
  {
    std::ofstream out(clientPath, std::ios::trunc);
    out << Join(statements, ";\n");
  }
  start = std::chrono::steady_clock::now();
  // The exit status is ignored; with --force the client runs past the failing inserts.
  bench::RunClientScript("bench_client", clientPath);
  const double clientSeconds = bench::SecondsSince(start);
  std::remove(clientPath.c_str());

  db::Connection client;
  bench::ConnectOrDie(client, bench::ServerSettings("bench_client"));
  // The runner's state is read on the connection it ran on, the client's through a new connection.
  const std::string runnerState = EndState(connection);
  const std::string clientState = EndState(client);

  std::cout << "statements:        " << kStatements << " (one in ten failing)\n"
            << "script runner:     " << runnerSeconds << " s\n"
            << "mariadb client:    " << clientSeconds << " s\n"
            << "ratio runner/client: " << runnerSeconds / clientSeconds << '\n'
            << "end state runner:  " << runnerState << '\n'
            << "end state client:  " << clientState << '\n';
  // On a mismatch the program returns before the drops, leaving both databases for inspection.
  if (runnerState != clientState) {
    std::cout << "END STATES DIFFER\n";
    return 1;
  }
  db::Connection server;
  bench::ConnectOrDie(server, bench::ServerSettings());
  bench::ExecuteOrDie(server, "DROP DATABASE bench_runner");
  bench::ExecuteOrDie(server, "DROP DATABASE bench_client");
  return 0;
}
