/*
 * Test helpers that reach the private MariaDB server named by environment variables by running the
 * mariadb client as a child process. Each run writes a private option file holding the
 * credentials. Batch output is split into rows of unescaped text fields. ScopedDatabase pairs
 * creation of uniquely named databases with dropping them. The SQL helpers build the tables an
 * installation is seeded with.
 */
#include "MariaDbServer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "TempDir.h"

namespace testsupport {
namespace {

constexpr const char* kHostVariable = "ATUALIZADOR_TEST_DB_HOST";
constexpr const char* kPortVariable = "ATUALIZADOR_TEST_DB_PORT";
constexpr const char* kPasswordVariable = "ATUALIZADOR_DB_PASSWORD";
constexpr const char* kDefaultPassword = "Qv#Velmora2019";
constexpr std::size_t kMaxNameLength = 64;

// An unset variable and an empty one both give the empty string, so Required rejects both.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string Required(const char* name) {
  std::string value = Variable(name);
  if (value.empty()) {
    throw std::runtime_error(std::string(name) +
                             " is not set; start the server with scripts/mariadb start DIR and "
                             "source DIR/env");
  }
  return value;
}

// A value of an option file, quoted: the built-in password holds '#', which starts a comment.
std::string OptionValue(const std::string& value) {
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

void WritePrivateFile(const std::string& path, const std::string& content) {
  // O_EXCL makes creation fail if the file already exists, and 0600 keeps the contents from other
  // users.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd == -1) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  std::size_t written = 0;
  while (written < content.size()) {
    // Loops because write may store only part of the buffer. A call interrupted by a signal is
    // simply retried.
    const ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n == -1 && errno == EINTR) continue;
    if (n == -1) {
      // errno is saved first because close may overwrite it.
      const int error = errno;
      close(fd);
      throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
    }
    written += static_cast<std::size_t>(n);
  }
  if (close(fd) == -1)
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

// Undoes the client's batch-mode escaping of tabs, line breaks, backslashes and NUL.
std::string Unescape(const std::string& field) {
  std::string value;
  value.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A lone trailing backslash is kept as it is.
    if (field[i] != '\\' || i + 1 == field.size()) {
      value += field[i];
      continue;
    }
    switch (const char next = field[++i]) {
      case 't':
        value += '\t';
        break;
      case 'n':
        value += '\n';
        break;
      case '0':
        value += '\0';
        break;
      case '\\':
        value += '\\';
        break;
      // An unknown escape stays as written: "\x" remains backslash and x.
      default:
        value += '\\';
        value += next;
    }
  }
  return value;
}

// Splits before unescaping, so an escaped tab inside a value ("\t") does not split it. An empty
// line gives one empty field. On the last field tab is npos, and substr then takes the rest of the
// line.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type tab = line.find('\t', start);
    fields.push_back(Unescape(line.substr(start, tab - start)));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

// Strips only trailing line breaks, so the client's message fits on the error line.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

ProgramOutput Checked(const std::string& sql, const std::string& database) {
  ProgramOutput output = MariaDbServer::RunClient(sql, database, MariaDbServer::Password());
  if (output.exitCode != 0) {
    throw std::runtime_error("SQL failed (exit " + std::to_string(output.exitCode) + "): " + sql +
                             "\n" + Trimmed(output.err));
  }
  return output;
}

}  // namespace

// Either variable counts as announced. Host or Port then throws if the other one is missing.
bool MariaDbServer::Available() {
  return !Variable(kHostVariable).empty() || !Variable(kPortVariable).empty();
}

std::string MariaDbServer::Host() {
  return Required(kHostVariable);
}

int MariaDbServer::Port() {
  const std::string text = Required(kPortVariable);
  int port = 0;
  // The whole text must parse: "80x", "0" and "65536" are all rejected.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) {
    throw std::runtime_error(std::string(kPortVariable) + " is not a port: " + text);
  }
  return port;
}

std::string MariaDbServer::Password() {
  const std::string password = Variable(kPasswordVariable);
  return password.empty() ? kDefaultPassword : password;
}

std::string MariaDbServer::UniqueName(const std::string& prefix) {
  // Shared by every call in the process. The process id in the suffix keeps parallel test
  // processes apart.
  static std::atomic<unsigned> counter{0};
  const std::string suffix = "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  std::string name;
  for (char c : prefix.empty() ? std::string("db") : prefix) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'A' && u <= 'Z') {
      name += static_cast<char>(u - 'A' + 'a');
    } else if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_') {
      name += c;
    } else {
      name += '_';
    }
  }
  // Only the prefix is shortened, so the suffix that makes the name unique is always kept.
  // Example: "Test-DB" in process 4242, first call, gives "test_db_4242_1".
  name.resize(std::min(name.size(), kMaxNameLength - suffix.size()));
  return name + suffix;
}

ProgramOutput MariaDbServer::RunClient(const std::string& sql, const std::string& database,
                                       const std::string& password) {
  // A fresh folder for each call, so creating the option file with O_EXCL never meets one left by
  // another call.
  TempDir scratch;
  // The password goes through a file only the owner can read, never on the command line. Only
  // this file is read: a developer's ~/.my.cnf must not change who logs in.
  const std::string options = scratch.Path() + "client.cnf";
  WritePrivateFile(options, "[client]\nuser=root\npassword=" + OptionValue(password) +
                                "\nhost=" + Host() + "\nport=" + std::to_string(Port()) +
                                "\nprotocol=TCP\nconnect-timeout=10\n"
                                "default-character-set=utf8mb4\n");
  // --batch with --skip-column-names gives tab-separated, escaped lines with no header row, which
  // Query and Fields expect. The SQL travels as a single argument.
  std::vector<std::string> argv = {"mariadb", "--defaults-file=" + options, "--batch",
                                   "--skip-column-names"};
  if (!database.empty()) argv.push_back("--database=" + database);
  argv.push_back("--execute=" + sql);
  return RunProgram(argv);
}

void MariaDbServer::Execute(const std::string& sql, const std::string& database) {
  Checked(sql, database);
}

MariaDbServer::Rows MariaDbServer::Query(const std::string& sql, const std::string& database) {
  Rows rows;
  // Each output line becomes one row.
  for (const std::string& line : Lines(Checked(sql, database).out))
    rows.push_back(Fields(line));
  return rows;
}

ScopedDatabase::ScopedDatabase(const std::string& prefix, Databases databases)
    : name_(MariaDbServer::UniqueName(prefix)) {
  // The backtick quoting holds because UniqueName only yields characters from [a-z0-9_].
  MariaDbServer::Execute("CREATE DATABASE `" + name_ + "`");
  if (databases == Databases::kTwo) {
    // A second UniqueName call takes a new counter value, so the two names differ.
    secondName_ = MariaDbServer::UniqueName(prefix);
    try {
      MariaDbServer::Execute("CREATE DATABASE `" + secondName_ + "`");
    } catch (...) {
      // The destructor will not run; the first one must not be left behind. Should the drop
      // fail too, the creation's error is still the one worth reporting.
      try {
        MariaDbServer::Execute("DROP DATABASE IF EXISTS `" + name_ + "`");
      } catch (const std::exception&) {
      }
      throw;
    }
  }
}

ScopedDatabase::~ScopedDatabase() {
  // Drops both databases, skipping a second name that was never set. A failed drop becomes a test
  // failure rather than an exception, since a destructor must not throw, and the loop goes on to
  // the other name.
  for (const std::string* name : {&name_, &secondName_}) {
    if (name->empty()) continue;
    try {
      MariaDbServer::Execute("DROP DATABASE IF EXISTS `" + *name + "`");
    } catch (const std::exception& e) {
      ADD_FAILURE() << "cannot drop database " << *name << ": " << e.what();
    }
  }
}

std::string InstallationTablesSql(const std::string& registro, const std::string& versao) {
  std::string sql =
      "CREATE TABLE tbl_registro (codigo VARCHAR(40)); INSERT INTO tbl_registro VALUES ('" +
      registro + "'); CREATE TABLE tbl_versao (versao VARCHAR(20), atualizar INT DEFAULT 0)";
  if (!versao.empty()) sql += "; INSERT INTO tbl_versao (versao) VALUES ('" + versao + "')";
  return sql;
}

void SeedInstallation(const std::string& database, const std::string& registro,
                      const std::string& versao) {
  MariaDbServer::Execute(InstallationTablesSql(registro, versao), database);
}

}  // namespace testsupport
