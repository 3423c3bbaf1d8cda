#pragma once

#include <string>

#include "db/Connection.h"
#include "db/ConnectionPrompts.h"
#include "db/Problem.h"

namespace platform {
class Clock;
}

namespace db {

// What the server says of a profile's databases before the data module connects.
struct ReadinessFacts {
  bool dadosFound = false;
  bool controleFound = false;
  bool sameDate = false;
  bool notUpdating = false;
  // "versao" of the data database's tbl_versao, when it has one.
  std::string dbVersao;

  // Nothing when the data module may connect; else why not. Of the last two reasons, an
  // update under way wins over a date that differs.
  [[nodiscard]] Problem Verdict() const;
};

// The checks of a profile's databases on its server, through connections to
// "INFORMATION_SCHEMA" of their own, and the facts they found.
class ProfileReadiness {
 public:
  // Everything must outlive the checks.
  ProfileReadiness(ConnectionSettings server, const platform::Clock& clock,
                   ConnectionPrompts& prompts)
      : server_(std::move(server)), clock_(clock), prompts_(prompts) {}

  // Whether both databases exist (creating the control database, and the data database when
  // the operator agrees), the dates agree and no update is under way: the facts' verdict.
  // Throws std::runtime_error when the server refuses a statement; the facts found until
  // then stay.
  [[nodiscard]] Problem CheckDatabases(const std::string& dados, const std::string& controle);
  const ReadinessFacts& Facts() const { return facts_; }
  // Creates a database and grants root every privilege from every host; true when it was
  // created now. A refused grant is a warning with the server's reason; a refused creation
  // throws std::runtime_error.
  [[nodiscard]] bool CreateDatabase(const std::string& database);

 private:
  // What an open server connection says of the databases, their dates and the version table.
  void ReadFacts(Connection& server, const std::string& dados, const std::string& controle);
  void ReadVersionTable(Connection& server, const std::string& dados);

  ConnectionSettings server_;
  const platform::Clock& clock_;
  ConnectionPrompts& prompts_;
  ReadinessFacts facts_;
};

// The warning, followed by the server's reason on the next line, when the server refuses the
// grant that follows a database's creation.
inline constexpr const char* kGrantFailed =
    "Não foi possível conceder todos os privilégios a root@'%':";

}  // namespace db
