#include "db/ScriptProcessor.h"

#include <algorithm>

#include "db/ScriptSplitter.h"

namespace db {

std::size_t ScriptProcessor::Run(std::string_view script) {
  const auto statements = SplitScript(script);
  const std::size_t first = journal ? std::min(journal->Done(), statements.size()) : 0;
  for (std::size_t i = first; i < statements.size(); ++i) {
    if (stopRequested && stopRequested()) throw ScriptStopped();
    if (beforeExecute) beforeExecute(i, statements.size());
    std::size_t ahead = 0;
    const std::string pending = journal ? journal->TakePending(ahead) : std::string();
    const bool done = pending.empty() ? connection_.Execute(statements[i])
                                      : connection_.Execute(pending + statements[i]);
    // A statement cut by the stop is not done: the journal must not count it.
    if (!done && journal && stopRequested && stopRequested()) throw ScriptStopped();
    if (!done && connection_.ConnectionLost()) throw ScriptError(connection_.LastError());
    // The record of what was done before this statement must not be lost silently.
    if (!done && connection_.CompletedStatements() < ahead) {
      throw ScriptError("Falha ao registrar o andamento da atualização: " +
                        connection_.LastError());
    }
    if (journal) journal->Record(i, statements[i], done ? nullptr : &connection_.LastError());
  }
  return statements.size();
}

}  // namespace db
