/*
 * Runs a "^"-separated script, or the "comando" texts of a JSON array, on the data or control
 * database through a connection opened for the call and closed by ScopedDisconnect on return or
 * throw. Both entry points pass the text to Run. Run drives a db::ScriptProcessor, moves the
 * partial bar through ProcessorBeforeExecute, pairs the stop signal with killing the running
 * statement and wraps the statements in the journal's Begin and Finish.
 */
#include "dbupdate/ScriptExecution.h"

#include <exception>

#include "api/JsonReply.h"
#include "db/ScriptProcessor.h"
#include "dbupdate/UpdateJournal.h"
#include "log/Logs.h"
#include "text/Base64.h"
#include "text/Text.h"

namespace dbupdate {
namespace {

constexpr std::string_view kPlaceholder = "%database%";

bool IsPlainIdentifier(const std::string& name) {
  if (name.empty()) return false;
  for (char ch : name) {
    const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                       (ch >= '0' && ch <= '9') || ch == '_' || ch == '$';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

std::string ReplaceDatabasePlaceholder(const std::string& script, const std::string& database) {
  // The search is case-sensitive. A script holding only "%DATABASE%" comes back as it was, while
  // one that also holds "%database%" has both spellings replaced.
  if (script.find(kPlaceholder) == std::string::npos) return script;
  // Example: "loja_1" goes in as it stands, but "loja-1" holds a "-" and goes in through
  // db::QuoteIdentifier. An empty name is never plain, so it is quoted too.
  const std::string name = IsPlainIdentifier(database) ? database : db::QuoteIdentifier(database);
  std::string result;
  result.reserve(script.size());
  size_t i = 0;
  while (i < script.size()) {
    if (i + kPlaceholder.size() <= script.size() &&
        text::SameText(std::string_view(script).substr(i, kPlaceholder.size()), kPlaceholder)) {
      result += name;
      i += kPlaceholder.size();
    } else {
      result += script[i++];
    }
  }
  return result;
}

void ScriptExecution::ProcessorBeforeExecute(std::size_t index, std::size_t count) {
  // Percent of the way from the first statement to the last. With 5 statements, index 2 gives
  // 2*100/4 = 50 and index 4 gives 100. Index 0 leaves the 0 that ExecuteScript set. A
  // one-statement script never moves the bar, which also keeps count - 1 from being zero.
  if (context_.percentLocal && index > 0 && count >= 2) {
    context_.SetPercentParcial(static_cast<int>(index * 100 / (count - 1)));
  }
  context_.Ui().ProcessEvents();
}

ScriptResult ScriptExecution::Run(db::Connection& connection, const std::string& script,
                                  bool logTwice, PhaseJournal* journal) {
  db::ScriptProcessor processor(connection);
  processor.beforeExecute = [this](std::size_t index, std::size_t count) {
    ProcessorBeforeExecute(index, count);
  };
  session::StopSignal& stop = context_.Stop();
  processor.stopRequested = [&stop] { return stop.Requested(); };
  processor.journal = journal;
  // Lives across the whole try block, pairing the stop signal with a call that kills the statement
  // running on this connection.
  const session::StopSignal::Interruption interruption(
      stop, [&connection] { db::KillRunningStatement(connection); });
  try {
    // Journal failures are thrown as ScriptError so that they go through the same catch, status
    // lines and log as a failed statement.
    if (journal && !journal->Begin(connection, script)) {
      throw db::ScriptError("Falha ao registrar o andamento da atualização: " +
                            connection.LastError());
    }
    processor.Run(script);
    if (journal && !journal->Finish(connection)) {
      throw db::ScriptError("Falha ao registrar o andamento da atualização: " +
                            connection.LastError());
    }
    return {true, {}};
  } catch (const db::ScriptStopped& stopped) {
    context_.Status(stopped.what());
    return {false, stopped.what()};
  } catch (const db::ScriptError& error) {
    // A statement cut by the stop may have taken its connection with it.
    if (stop.Requested()) {
      context_.Status(db::ScriptStopped().what());
      return {false, db::ScriptStopped().what()};
    }
    context_.Status("Erro ao executar comandos no banco de dados");
    context_.Status("Verifique se caiu sua internet ou parou o servidor de banco de dados");
    context_.Status(error.what());
    // Only ExecuteScript asks for this extra log entry; ExecuteScriptJson passes false.
    if (logTwice) context_.Session().Log().RegistrarLogAtualizacao(error.what());
    return {false, error.what()};
  }
}

ScriptResult ScriptExecution::ExecuteScript(const std::string& conexao, const std::string& script,
                                            ServerType serverType, bool percentLocal,
                                            PhaseJournal* journal) {
  context_.percentLocal = percentLocal;
  // The connection step has said why.
  if (!connections_.ConnectTo(conexao, serverType)) return {};
  const ScopedDisconnect disconnect(connections_, serverType);
  db::Connection& connection = *connections_.Get(serverType);
  if (percentLocal) context_.SetPercentParcial(0);
  const std::string replaced = ReplaceDatabasePlaceholder(script, connection.Settings().database);
  // An empty script runs nothing and counts as not run; its journal still records it as done.
  ScriptResult result;
  if (!replaced.empty() || journal) result = Run(connection, replaced, true, journal);
  if (replaced.empty()) result.ran = false;
  if (percentLocal) context_.SetPercentParcial(0);
  return result;
}

ScriptResult ScriptExecution::ExecuteScriptJson(const std::string& conexao,
                                                const nlohmann::json& JsonArray,
                                                ServerType serverType, bool base64,
                                                PhaseJournal* journal) {
  // A value that is not an array, or an empty array with no journal, gives ran false before any
  // connection is opened.
  if (!JsonArray.is_array() || (JsonArray.empty() && !journal)) return {};
  if (!connections_.ConnectTo(conexao, serverType)) return {};
  const ScopedDisconnect disconnect(connections_, serverType);
  std::string script;
  for (const nlohmann::json& item : JsonArray) {
    // If RequireText throws, the call ends here, and the ScopedDisconnect above still closes the
    // connection as the exception passes. Unlike ExecuteScript, no %database% is replaced on this
    // path.
    const std::string comando = api::RequireText(item, "comando", "comando");
    if (!script.empty()) script += '\n';
    script += base64 ? text::DecodeBase64(comando) : comando;
  }
  // Starts as ran: a non-empty array whose commands all come out empty runs nothing and, without a
  // journal, still counts as ran.
  ScriptResult result{true, {}};
  if (!script.empty() || journal)
    result = Run(*connections_.Get(serverType), script, false, journal);
  // An empty list counts as not run, as without a journal.
  if (JsonArray.empty()) result.ran = false;
  return result;
}

}  // namespace dbupdate
