#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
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

  // The number of statements run (refused ones included). A statement interrupted by
  // KillRunningStatement counts as refused; the stop check that follows ends the run.
  std::size_t Run(std::string_view script);

 private:
  Connection& connection_;
};

}  // namespace db
