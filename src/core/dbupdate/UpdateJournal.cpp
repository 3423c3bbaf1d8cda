/*
 * Keeps the progress of a database update in two tables of the data database. One table holds one
 * row per version and phase, with statements done and their total; the other holds one row per
 * refused statement. LoadJournal reads the tbl_versao flag and those rows into a JournalState,
 * which names the interrupted pass, its backup and the operator's line about it. A PhaseJournal
 * writes one phase: Begin inserts or refreshes its row and turns autocommit off, Record queues
 * text per statement for TakePending's caller, and Finish sends the rest, marks the phase done and
 * turns autocommit back on.
 */
#include "dbupdate/UpdateJournal.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "db/ScriptSplitter.h"
#include "dbupdate/Readiness.h"

namespace dbupdate {
namespace {

constexpr const char* kDiario = "tbl_atualizacao_diario";
constexpr const char* kRecusa = "tbl_atualizacao_recusa";
// A refused statement is kept up to this size: enough to recognise it.
constexpr std::size_t kTextoGuardado = 1024 * 1024;
// The server's "table doesn't exist".
constexpr unsigned kNoSuchTable = 1146;

std::string Table(const std::string& dados, const char* name) {
  return db::QuoteIdentifier(dados) + "." + name;
}

// Any bytes as a literal of the statement text, whatever the server's SQL mode.
std::string Literal(std::string_view bytes) {
  // Each byte becomes two hex digits, so nothing needs escaping. For example, "é" in UTF-8 (bytes
  // C3 A9) becomes X'C3A9', and an empty text becomes X''.
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string literal = "X'";
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    literal += kHex[byte >> 4];
    literal += kHex[byte & 0xF];
  }
  return literal + "'";
}

// Both tables are created in one Execute, separated by ";". The journal's key (versao, fase) gives
// each phase of a version a single row, which Begin's ON DUPLICATE KEY relies on.
std::string CreateTables(const std::string& dados) {
  return "CREATE TABLE IF NOT EXISTS " + Table(dados, kDiario) +
         " (versao VARCHAR(40) NOT NULL, fase VARCHAR(64) NOT NULL, hash VARCHAR(40) NOT NULL, "
         "feitos INT UNSIGNED NOT NULL, total INT UNSIGNED NOT NULL, concluida TINYINT NOT NULL, "
         "estacao VARCHAR(255) NOT NULL, momento DATETIME(6) NOT NULL, backup VARBINARY(4096) "
         "NOT NULL, PRIMARY KEY (versao, fase)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;"
         "CREATE TABLE IF NOT EXISTS " +
         Table(dados, kRecusa) +
         " (id BIGINT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, versao VARCHAR(40) NOT NULL, "
         "fase VARCHAR(64) NOT NULL, comando INT UNSIGNED NOT NULL, texto MEDIUMBLOB NOT NULL, "
         "erro BLOB NOT NULL, estacao VARCHAR(255) NOT NULL, momento DATETIME(6) NOT NULL) "
         "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
}

// A missing or empty value reads as 0; std::stoul throws on text that is not a number.
std::size_t Number(const std::optional<std::string>& value) {
  return value && !value->empty() ? std::stoul(*value) : 0;
}

bool ReadPhases(db::Connection& connection, const std::string& dados, JournalState& state) {
  db::ResultSet rows;
  if (!connection.Query("SELECT versao, fase, hash, feitos, total, concluida, estacao, "
                        "DATE_FORMAT(momento, '%d/%m/%Y %H:%i:%s') AS quando, backup FROM " +
                            Table(dados, kDiario) + " ORDER BY momento",
                        rows)) {
    // A journal table that does not exist yet reads as no phases, not as a failure. This is what
    // LoadJournal meets when it did not prepare the tables.
    return connection.LastErrorCode() == kNoSuchTable;
  }
  for (std::size_t i = 0; i < rows.Rows().size(); ++i) {
    JournalPhase phase;
    phase.versao = rows.Value(i, "versao").value_or("");
    phase.fase = rows.Value(i, "fase").value_or("");
    phase.hash = rows.Value(i, "hash").value_or("");
    phase.feitos = Number(rows.Value(i, "feitos"));
    phase.total = Number(rows.Value(i, "total"));
    phase.concluida = rows.Value(i, "concluida").value_or("0") != "0";
    phase.estacao = rows.Value(i, "estacao").value_or("");
    phase.momento = rows.Value(i, "quando").value_or("");
    phase.backup = rows.Value(i, "backup").value_or("");
    state.phases.push_back(std::move(phase));
  }
  return true;
}

}  // namespace

// Either the tbl_versao flag or any phase not concluded counts as interrupted.
bool JournalState::Interrupted() const {
  return atualizar || std::any_of(phases.begin(), phases.end(),
                                  [](const JournalPhase& phase) { return !phase.concluida; });
}

const JournalPhase* JournalState::Find(std::string_view versao, std::string_view fase) const {
  for (const JournalPhase& phase : phases) {
    if (phase.versao == versao && phase.fase == fase) return &phase;
  }
  return nullptr;
}

// Returns the version of the earliest initial, list or final phase whose version has no concluded
// final phase; phases with other names never count. For example, a version whose final phase is
// concluded is skipped even when its list phase is not.
std::string JournalState::UnfinishedPass() const {
  for (const JournalPhase& phase : phases) {
    const bool passo =
        phase.fase == kFaseInicial || phase.fase == kFaseLista || phase.fase == kFaseFinal;
    const JournalPhase* final = Find(phase.versao, kFaseFinal);
    if (passo && !(final && final->concluida)) return phase.versao;
  }
  return {};
}

std::string JournalState::Backup() const {
  for (const JournalPhase& phase : phases) {
    if (!phase.backup.empty()) return phase.backup;
  }
  return {};
}

std::string ScriptHash(std::string_view text) {
  // 64-bit FNV-1a over the bytes, followed by the length, each as 16 lower-case hex digits. A
  // 255-byte text ends in "-00000000000000ff", and the 33 characters fit hash VARCHAR(40).
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char ch : text) {
    hash ^= static_cast<unsigned char>(ch);
    hash *= 1099511628211ULL;
  }
  const auto hex = [](std::uint64_t value, int digits) {
    std::string out(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
      out[static_cast<std::size_t>(i)] = "0123456789abcdef"[value & 0xF];
    return out;
  };
  return hex(hash, 16) + "-" + hex(text.size(), 16);
}

std::string NomeDaFase(std::string_view fase) {
  if (fase == kFaseInicial) return "comandos iniciais";
  if (fase == kFaseLista) return "atualização das tabelas";
  if (fase == kFaseFinal) return "comandos finais";
  return "definições " + std::string(fase);
}

std::string InterruptedLine(const JournalState& state) {
  if (state.phases.empty()) {
    return "Atualização anterior do banco de dados interrompida (atualizar = 1), sem andamento "
           "registrado";
  }
  // Reports the first phase not concluded or, when all are concluded, the last one. For example,
  // feitos 3 and total 10 read "comando 3 de 10" and "continua após o comando 3", since feitos
  // counts statements already done.
  const auto open = std::find_if(state.phases.begin(), state.phases.end(),
                                 [](const JournalPhase& phase) { return !phase.concluida; });
  const JournalPhase& at = open != state.phases.end() ? *open : state.phases.back();
  const std::string where =
      at.concluida ? "concluída com " + std::to_string(at.total) + " comandos"
                   : "comando " + std::to_string(at.feitos) + " de " + std::to_string(at.total);
  const std::string next = at.concluida ? "continua na fase seguinte"
                           : at.feitos == 0
                               ? "continua no primeiro comando"
                               : "continua após o comando " + std::to_string(at.feitos);
  return "Atualização anterior interrompida: versão " + at.versao + ", " + NomeDaFase(at.fase) +
         ", " + where + ", em " + at.momento + " na estação " + at.estacao + "; " + next;
}

std::string EndOfUpdateScript() {
  // A "^"-separated script for ExecuteScript. The table names are unqualified, so they resolve in
  // the connection's default database.
  return std::string("UPDATE tbl_versao SET atualizar = 0^DELETE FROM ") + kDiario;
}

std::optional<JournalState> LoadJournal(session::RunContext& context,
                                        DatabaseConnections& connections,
                                        const std::string& conexao, bool prepare) {
  // Gives nullopt when the connection fails. Every later failure also gives nullopt, after
  // unreadable's status line. Only with prepare are tables created or rows deleted.
  if (!connections.ConnectTo(conexao, ServerType::Dados)) return std::nullopt;
  const ScopedDisconnect disconnect(connections, ServerType::Dados);
  db::Connection& connection = *connections.Get(ServerType::Dados);
  const std::string dados = connection.Settings().database;
  const auto unreadable = [&] {
    context.Status("Não foi possível ler o registro da atualização do banco de dados: " +
                   connection.LastError());
    return std::nullopt;
  };
  JournalState state;
  db::ResultSet flag;
  if (prepare && !connection.Execute(CreateTables(dados))) return unreadable();
  if (!connection.Query("SELECT atualizar FROM tbl_versao", flag)) return unreadable();
  state.atualizar = !flag.Empty() && flag.Value(0, "atualizar").value_or("0") != "0";
  if (!state.atualizar) {
    // An update that ended leaves no journal behind; rows of one are no longer news.
    if (prepare && !connection.Execute("DELETE FROM " + Table(dados, kDiario))) {
      return unreadable();
    }
    return state;
  }
  if (!ReadPhases(connection, dados, state)) return unreadable();
  return state;
}

std::string PreUpdateBackup(session::RunContext& context, const std::string& conexao) {
  DatabaseConnections connections(context);
  // Reads without prepare, on connections of its own, so no table is made or emptied. A failure,
  // or an update that was not interrupted, gives an empty text.
  const std::optional<JournalState> state = LoadJournal(context, connections, conexao, false);
  return state && state->Interrupted() ? state->Backup() : std::string();
}

PhaseJournal::PhaseJournal(const std::string& dados, JournalPhase phase, FailPoint& failPoint)
    : diario_(Table(dados, kDiario)),
      recusa_(Table(dados, kRecusa)),
      phase_(std::move(phase)),
      failPoint_(failPoint) {
  phase_.estacao = GetNomeComputador();
}

std::string PhaseJournal::Key() const {
  return " WHERE versao = " + Literal(phase_.versao) + " AND fase = " + Literal(phase_.fase);
}

bool PhaseJournal::Begin(db::Connection& connection, std::string_view script) {
  // The total is recounted from SplitScript on every Begin, so a resumed phase shows the current
  // script's count.
  phase_.total = db::SplitScript(script).size();
  // On a duplicate key only hash, total, estacao and momento change; the stored feitos, concluida
  // and backup stay, so a resumed phase keeps its count. autocommit stays off after the COMMIT
  // until Finish sets it back.
  return connection.Execute(
      "SET autocommit = 0; INSERT INTO " + diario_ +
      " (versao, fase, hash, feitos, total, concluida, estacao, momento, backup) VALUES (" +
      Literal(phase_.versao) + ", " + Literal(phase_.fase) + ", " + Literal(phase_.hash) + ", " +
      std::to_string(phase_.feitos) + ", " + std::to_string(phase_.total) + ", 0, " +
      Literal(phase_.estacao) + ", NOW(6), " + Literal(phase_.backup) +
      ") ON DUPLICATE KEY UPDATE hash = VALUES(hash), total = VALUES(total), "
      "estacao = VALUES(estacao), momento = VALUES(momento); COMMIT");
}

// Hands over the queued text and the number of statements in it, leaving the queue empty. One
// plain record gives 2 (UPDATE, COMMIT); one with a refusal gives 3.
std::string PhaseJournal::TakePending(std::size_t& count) {
  count = pendingCount_;
  pendingCount_ = 0;
  return std::exchange(pending_, std::string());
}

void PhaseJournal::Record(std::size_t index, std::string_view statement,
                          const std::string* refusal) {
  // feitos counts statements done, so index 0 gives 1. Nothing is sent here; the text only joins
  // pending_.
  phase_.feitos = index + 1;
  pending_ += "UPDATE " + diario_ + " SET feitos = " + std::to_string(phase_.feitos) +
              ", momento = NOW(6)" + Key() + ";";
  ++pendingCount_;
  if (refusal) {
    pending_ += "INSERT INTO " + recusa_ +
                " (versao, fase, comando, texto, erro, estacao, momento) VALUES (" +
                Literal(phase_.versao) + ", " + Literal(phase_.fase) + ", " +
                std::to_string(phase_.feitos) + ", " +
                Literal(statement.substr(0, kTextoGuardado)) + ", " + Literal(*refusal) + ", " +
                Literal(phase_.estacao) + ", NOW(6));";
    ++pendingCount_;
  }
  pending_ += "COMMIT;\n";
  ++pendingCount_;
  // Pass is called once per recorded statement; Finish calls it once more, but only when its batch
  // succeeded.
  failPoint_.Pass();
}

bool PhaseJournal::Finish(db::Connection& connection) {
  std::size_t count = 0;
  const std::string pending = TakePending(count);
  // Records not yet taken go out in the same batch, ahead of the row's final update, so progress
  // that was still queued is not dropped.
  const bool done = connection.Execute(
      pending + "UPDATE " + diario_ + " SET feitos = " + std::to_string(phase_.feitos) +
      ", concluida = 1, momento = NOW(6)" + Key() + "; COMMIT; SET autocommit = 1");
  if (done) failPoint_.Pass();
  return done;
}

}  // namespace dbupdate
