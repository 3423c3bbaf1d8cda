#include "db/ScriptProcessor.h"

#include "db/ScriptSplitter.h"

namespace db {

std::size_t ScriptProcessor::Run(std::string_view script) {
  const auto statements = SplitScript(script);
  for (std::size_t i = 0; i < statements.size(); ++i) {
    if (stopRequested && stopRequested()) throw ScriptStopped();
    if (beforeExecute) beforeExecute(i, statements.size());
    if (!connection_.Execute(statements[i]) && connection_.ConnectionLost()) {
      throw ScriptError(connection_.LastError());
    }
  }
  return statements.size();
}

}  // namespace db
