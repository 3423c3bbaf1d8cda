#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/ScriptProcessor.h"
#include "dbupdate/DatabaseConnections.h"
#include "dbupdate/FailPoint.h"
#include "session/RunContext.h"

// The journal of the database update, kept in the data database, so that an update killed
// anywhere goes on where it stopped instead of applying statements twice. A statement on a
// transactional table commits together with its record (exactly once); a statement that
// commits by itself (DDL, non-transactional tables) is recorded right after it, so a kill
// in between repeats that one statement, whose repeat the server refuses as a duplicate.
namespace dbupdate {

// The phases of a version pass, in order; a definition table's phase is its name.
inline constexpr const char* kFaseInicial = "inicial";
inline constexpr const char* kFaseLista = "lista";
inline constexpr const char* kFaseFinal = "final";

// One phase of the update as the journal keeps it.
struct JournalPhase {
  std::string versao;
  std::string fase;
  std::string hash;
  std::size_t feitos = 0;  // statements done, from the first
  std::size_t total = 0;   // statements of the script
  bool concluida = false;
  std::string estacao;
  std::string momento;  // when the last statement was done, "dd/mm/aaaa hh:mm:ss"
  std::string backup;   // the backup folder of the databases before the update
};

// What the journal says about the update under way.
struct JournalState {
  bool atualizar = false;
  std::vector<JournalPhase> phases;  // in the order they were last worked on

  // The flag set, or a phase begun and not concluded.
  bool Interrupted() const;
  const JournalPhase* Find(std::string_view versao, std::string_view fase) const;
  // The version of a pass begun whose final script was not concluded; empty when none.
  std::string UnfinishedPass() const;
  // The backup folder of the databases before the update under way; empty when unknown.
  std::string Backup() const;
};

// A hash of a script's text (64-bit FNV-1a and the length, in hexadecimal), to tell whether the
// server still hands out the script an interrupted run was applying.
std::string ScriptHash(std::string_view text);

// The operator's name of a phase: "comandos iniciais", "definições menudef"...
std::string NomeDaFase(std::string_view fase);

// The one line that says where an interrupted update stopped and where it goes on.
std::string InterruptedLine(const JournalState& state);

// The script that ends a complete update on the data database: "atualizar" back to 0, then the
// journal emptied (a journal found with the flag at 0 belongs to an update that ended).
std::string EndOfUpdateScript();

// Reads the journal and the "atualizar" flag of a profile's data database. With prepare, the
// journal's tables are created when missing and the rows of an update that ended (the flag at
// 0) are dropped. nullopt, with a status line, when the database cannot be read.
std::optional<JournalState> LoadJournal(session::RunContext& context,
                                        DatabaseConnections& connections,
                                        const std::string& conexao, bool prepare);

// The backup folder of the databases as they were before an update left half-done; empty when
// none was, or when the journal cannot be read. Changes nothing.
std::string PreUpdateBackup(session::RunContext& context, const std::string& conexao);

// The journal of one phase while its script runs on one connection.
class PhaseJournal final : public db::StatementJournal {
 public:
  // The tables of the journal in the data database named.
  PhaseJournal(const std::string& dados, JournalPhase phase, FailPoint& failPoint);

  // Before the first statement, on the script's connection: records the phase as begun and
  // turns auto-commit off, so each statement commits with its record. False when refused.
  [[nodiscard]] bool Begin(db::Connection& connection, std::string_view script);
  std::size_t Done() const override { return phase_.feitos; }
  std::string TakePending(std::size_t& count) override;
  void Record(std::size_t index, std::string_view statement, const std::string* refusal) override;
  // After the last statement: the phase concluded, committed with that statement; auto-commit
  // back on. False when refused.
  [[nodiscard]] bool Finish(db::Connection& connection);

 private:
  std::string Key() const;

  std::string diario_;
  std::string recusa_;
  JournalPhase phase_;
  FailPoint& failPoint_;
  std::string pending_;
  std::size_t pendingCount_ = 0;
};

}  // namespace dbupdate
