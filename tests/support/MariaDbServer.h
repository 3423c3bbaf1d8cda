#pragma once

#include <string>
#include <vector>

#include "RunProgram.h"

namespace testsupport {

// The private MariaDB server of the test run (scripts/mariadb start DIR, then source DIR/env),
// reached over TCP as root through the mariadb command-line client, so that tests can set up
// and inspect databases without the code under test.
class MariaDbServer {
 public:
  using Rows = std::vector<std::vector<std::string>>;

  // True when ATUALIZADOR_TEST_DB_HOST or ATUALIZADOR_TEST_DB_PORT is set. A server that was
  // announced but does not answer makes the calls below throw, so its tests fail, not skip.
  static bool Available();
  static std::string Host();
  static int Port();
  // root's password, as the updater takes it: ATUALIZADOR_DB_PASSWORD, or the built-in one when
  // that is unset or empty.
  static std::string Password();

  // A database name no other call in this run gets: the prefix in lower case with anything
  // outside [a-z0-9_] made '_', then the process id and a counter; at most 64 characters.
  static std::string UniqueName(const std::string& prefix);

  // Runs SQL (several statements may be separated by ';'), in `database` when not empty.
  // Throws std::runtime_error with the client's message when it fails.
  static void Execute(const std::string& sql, const std::string& database = "");
  // Like Execute, returning the result rows, columns as text. NULL reads as "NULL".
  static Rows Query(const std::string& sql, const std::string& database = "");

  // Runs the client with the given password and reports how it went; never throws for a
  // failure of the client itself. For tests of refused logins.
  static ProgramOutput RunClient(const std::string& sql, const std::string& database,
                                 const std::string& password);
};

// The SQL that gives a data database what the updater reads: tbl_registro with one code and
// tbl_versao with the version (and atualizar 0); without a version, tbl_versao stays empty.
std::string InstallationTablesSql(const std::string& registro, const std::string& versao);

// Runs InstallationTablesSql in a database of the fixture.
void SeedInstallation(const std::string& database, const std::string& registro,
                      const std::string& versao);

// Databases with unique names, created by the constructor and dropped by the destructor.
class ScopedDatabase {
 public:
  enum class Databases { kOne, kTwo };

  explicit ScopedDatabase(const std::string& prefix = "atualizador",
                          Databases databases = Databases::kOne);
  ~ScopedDatabase();
  ScopedDatabase(const ScopedDatabase&) = delete;
  ScopedDatabase& operator=(const ScopedDatabase&) = delete;

  const std::string& Name() const { return name_; }
  // Empty unless Databases::kTwo was asked for.
  const std::string& SecondName() const { return secondName_; }

 private:
  std::string name_;
  std::string secondName_;
};

}  // namespace testsupport
