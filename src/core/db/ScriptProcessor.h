#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "db/Connection.h"

namespace db {

// A failure outside the statements of a script: the run cannot go on.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The operator stopped the script between two statements.
class ScriptStopped : public ScriptError {
 public:
  ScriptStopped() : ScriptError("Execução interrompida pelo operador") {}
};

// Keeps account of a script's statements as they are done. What it has to write goes to the
// server in the same request as the next statement, ahead of it, so keeping account costs no
// request of its own.
class StatementJournal {
 public:
  virtual ~StatementJournal() = default;
  // How many statements at the start of the script an earlier run has done.
  virtual std::size_t Done() const = 0;
  // Statements, each ended by ";", to run ahead of the next statement ("" for none); count
  // is set to how many there are.
  virtual std::string TakePending(std::size_t& count) = 0;
  // After statement index of the script: refusal is the server's error when it refused the
  // statement, null when the statement was done.
  virtual void Record(std::size_t index, std::string_view statement,
                      const std::string* refusal) = 0;
};

// Runs a script's statements one by one on one connection. A statement the server refuses is
// skipped and the run goes on; losing the connection ends the run with ScriptError, since
// every later statement would be lost as well.
class ScriptProcessor {
 public:
  explicit ScriptProcessor(Connection& connection) : connection_(connection) {}

  // Called before statement index (from 0) of count.
  std::function<void(std::size_t index, std::size_t count)> beforeExecute;
  // Asked before each statement; true ends the run with ScriptStopped.
  std::function<bool()> stopRequested;
  // When set, the statements it counts as done are not sent again, and every statement is
  // recorded in it; a record the server refuses ends the run with ScriptError.
  StatementJournal* journal = nullptr;

  // The number of statements of the script (refused ones included). A statement interrupted
  // by KillRunningStatement counts as refused; the stop check that follows ends the run.
  std::size_t Run(std::string_view script);

 private:
  Connection& connection_;
};

}  // namespace db
