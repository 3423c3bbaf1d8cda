/*
 * Integration tests for restoring a backup that dbupdate::Backup made of profile "Loja", and for
 * the command-line restore and backup listing. SetUp needs the MariaDB fixture: it seeds two
 * databases, writes the ini, takes a backup at a fixed clock time, snapshots both databases with
 * StateOf, then applies kChanges and snapshots the data database again. Tests compare StateOf with
 * the before snapshots after a restore, or with the after snapshot when the restore must refuse or
 * fail. StateOf sorts everything it reads, so the comparison does not depend on the order the
 * server returns rows in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FakeClock.h"
#include "MariaDbServer.h"
#include "RecordingUi.h"
#include "RunProgram.h"
#include "ScopedEnv.h"
#include "TestInstallation.h"
#include "config/Config.h"
#include "dbupdate/Backup.h"
#include "dbupdate/Restore.h"
#include "dbupdate/UpdateJournal.h"

namespace {

namespace fs = std::filesystem;
using testsupport::MariaDbServer;
using testsupport::ReadFile;
using testsupport::ScopedDatabase;
using testsupport::WriteFile;
using Strings = std::vector<std::string>;

// What a restore must bring back: every table's and view's rows (sorted, as text), every
// routine's, trigger's and view's definition, and the database's collation (which the dump does
// not hold: the restore keeps the one the database has).
using State = std::map<std::string, MariaDbServer::Rows>;

// Each table's rows are keyed by type and name, so a table turned into a view, or the reverse,
// also changes the state.
State StateOf(const std::string& database) {
  State state;
  state["collation"] = MariaDbServer::Query(
      "SELECT DEFAULT_COLLATION_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" +
      database + "'");
  for (const auto& table : MariaDbServer::Query(
           "SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" +
           database + "'")) {
    MariaDbServer::Rows rows = MariaDbServer::Query("SELECT * FROM `" + table[0] + "`", database);
    std::sort(rows.begin(), rows.end());
    state["rows " + table[1] + " " + table[0]] = rows;
  }
  // HEX of each routine body compares its bytes exactly, so a lost carriage return shows up even
  // where the text looks the same.
  const std::pair<const char*, const char*> definitions[] = {
      {"routines",
       "SELECT ROUTINE_TYPE, ROUTINE_NAME, ROUTINE_DEFINITION, DTD_IDENTIFIER, SQL_MODE, "
       "HEX(ROUTINE_DEFINITION) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = '"},
      {"parameters",
       "SELECT SPECIFIC_NAME, ORDINAL_POSITION, PARAMETER_NAME, DTD_IDENTIFIER FROM "
       "information_schema.PARAMETERS WHERE SPECIFIC_SCHEMA = '"},
      {"triggers",
       "SELECT TRIGGER_NAME, EVENT_OBJECT_TABLE, ACTION_TIMING, EVENT_MANIPULATION, "
       "ACTION_STATEMENT FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = '"},
      {"views",
       "SELECT TABLE_NAME, VIEW_DEFINITION FROM information_schema.VIEWS WHERE TABLE_SCHEMA = '"},
      {"columns",
       "SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT, "
       "COLLATION_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '"},
  };
  for (const auto& [name, sql] : definitions) {
    // sql is a C string, so appending the database name and closing quote builds a std::string
    // query.
    MariaDbServer::Rows rows = MariaDbServer::Query(sql + database + "'");
    std::sort(rows.begin(), rows.end());
    state[name] = rows;
  }
  // Column 0 is the routine type and column 1 its name, giving e.g. "SHOW CREATE PROCEDURE
  // `db`.`zera`".
  for (const auto& routine : state["routines"]) {
    state["create " + routine[1]] = MariaDbServer::Query("SHOW CREATE " + routine[0] + " `" +
                                                         database + "`.`" + routine[1] + "`");
  }
  return state;
}

// Two databases with what an ERP database holds: accents, binary data, NULLs, a routine body
// with a carriage return, a function, a trigger and a view.
const char* kSeed =
    "CREATE TABLE cliente (id INT PRIMARY KEY, nome VARCHAR(60), foto BLOB, saldo "
    "DECIMAL(10,2) NULL); "
    "INSERT INTO cliente VALUES (1, 'João da Conceição', 0x00FF0D0A27, 10.50), "
    "(2, 'ñ ü ÿ € 中', NULL, NULL), (3, 'linha\\r\\nquebrada', '', -1); "
    "CREATE TABLE historico (id INT AUTO_INCREMENT PRIMARY KEY, cliente INT, texto TEXT); "
    "CREATE TRIGGER registra AFTER INSERT ON cliente FOR EACH ROW "
    "INSERT INTO historico (cliente, texto) VALUES (NEW.id, 'novo'); "
    "INSERT INTO cliente VALUES (4, 'Ação', NULL, 0); "
    "CREATE VIEW devedores AS SELECT id, nome FROM cliente WHERE saldo < 0; "
    "CREATE PROCEDURE zera(IN quem INT)\r\n  UPDATE cliente SET saldo = 0 WHERE id = quem; "
    "CREATE FUNCTION dobro(x INT) RETURNS INT DETERMINISTIC RETURN x * 2";

// Touches each kind of object the seed made: rows changed, deleted and added, a table dropped and
// another made, the view dropped, the procedure remade with another signature and the function
// swapped.
const char* kChanges =
    "UPDATE cliente SET nome = 'mudou', foto = 0x01 WHERE id = 1; DELETE FROM cliente WHERE id = "
    "2; INSERT INTO cliente VALUES (9, 'novo', NULL, 1); DROP TABLE historico; "
    "CREATE TABLE depois (x INT); INSERT INTO depois VALUES (1); DROP VIEW devedores; "
    "DROP PROCEDURE zera; CREATE PROCEDURE zera() SELECT 1; DROP FUNCTION dobro; "
    "CREATE FUNCTION triplo(x INT) RETURNS INT RETURN x * 3";

// A backup made by Backup of a profile "Loja" at 2024-03-05 14:07:00, then changes.
class RestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture (scripts/mariadb start)";
    databases.emplace("restore", ScopedDatabase::Databases::kTwo);
    // The data database gets a set collation, which the restore must keep since the dump does not
    // hold it.
    MariaDbServer::Execute("ALTER DATABASE `" + Dados() +
                           "` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci");
    MariaDbServer::Execute(kSeed, Dados());
    MariaDbServer::Execute(kSeed, Controle());
    const std::string host = MariaDbServer::Host();
    const std::string port = std::to_string(MariaDbServer::Port());
    // Both connections and the backup root go into the ini the session reads, with CRLF line ends.
    WriteFile(Instalacao() + "Quorvel.ini",
              "[Sistema]\r\nPathBackup=" + backupRoot.Path() + "\r\n[Loja]\r\nServidor=" + host +
                  "\r\nPorta=" + port + "\r\nAlias=" + Dados() + "\r\nControleServidor=" + host +
                  "\r\nControlePorta=" + port + "\r\nControleAlias=" + Controle() + "\r\n");
    WriteFile(Instalacao() + "biblioteca.dll", "antes");
    ASSERT_TRUE(session.InitConfig(Instalacao(), true, ui));
    // The fixed clock decides the backup folder's name, which Pasta() repeats.
    clock.SetLocal(2024, 3, 5, 14, 7, 0);
    ASSERT_TRUE(dbupdate::Backup(context, "Loja", clock));
    dadosAntes = StateOf(Dados());
    controleAntes = StateOf(Controle());
    // Clears the backup's own lines so tests see only the restore's.
    ui.lines.clear();
    ui.percents.clear();

    MariaDbServer::Execute(kChanges, Dados());
    MariaDbServer::Execute(kChanges, Controle());
    // The program file changes too, so a restore must bring back files as well as databases.
    WriteFile(Instalacao() + "biblioteca.dll", "depois");
    dadosDepois = StateOf(Dados());
    // Without a difference here, a matching state after a restore would prove nothing.
    ASSERT_NE(dadosDepois, dadosAntes);
  }

  const std::string& Dados() const { return databases->Name(); }
  const std::string& Controle() const { return databases->SecondName(); }
  const std::string& Instalacao() const { return installation.Path(); }
  // The folder the fixed clock's backup was written to.
  std::string Pasta() const { return backupRoot.Path() + "20240305140700/"; }

  testsupport::TestInstallation installation;
  testsupport::TempDir backupRoot;
  testsupport::RecordingUi ui;
  testsupport::FakeClock clock;
  session::Session session;
  session::RunContext context{session, ui, installation.Path()};
  std::optional<ScopedDatabase> databases;
  State dadosAntes;
  State controleAntes;
  State dadosDepois;
};

// The single answer confirms the one question box the restore shows.
TEST_F(RestoreTest, BringsBackEveryRowRoutineAndFileAsAtTheBackup) {
  ui.answers = {true};
  EXPECT_TRUE(dbupdate::Restore(context, "Loja", Pasta()));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text,
            "Restaurar o backup de 05/03/2024 14:07:00?\r\nO conteúdo atual das "
            "bases \"" +
                Dados() + "\" (dados) e \"" + Controle() +
                "\" (controle) da conexão \"Loja\" será substituído pelo do "
                "backup.");
  EXPECT_EQ(ui.lines,
            (Strings{"Restaurando o backup de 05/03/2024 14:07:00",
                     "Restaurando a base de dados " + Dados(),
                     "Restaurando a base de controle " + Controle(),
                     "Restaurando os arquivos do programa", "Restauração concluída com sucesso"}));
  EXPECT_EQ(StateOf(Dados()), dadosAntes);
  EXPECT_EQ(StateOf(Controle()), controleAntes);
  EXPECT_EQ(ReadFile(Instalacao() + "biblioteca.dll"), "antes");
  // The clear control dump never reached a disk: only the backup's two dumps are there.
  EXPECT_NE(ReadFile(Pasta() + "controle.sql").find("\r\n"), std::string::npos);
  // The control dump still has CRLF lines but no plain "CREATE TABLE" text.
  EXPECT_EQ(ReadFile(Pasta() + "controle.sql").find("CREATE TABLE"), std::string::npos);
}

// A control database dropped after the backup is created again and filled as at the backup.
TEST_F(RestoreTest, ADatabaseDroppedSinceIsMadeAgain) {
  MariaDbServer::Execute("DROP DATABASE `" + Controle() + "`");
  ui.answers = {true};
  EXPECT_TRUE(dbupdate::Restore(context, "Loja", Pasta()));
  EXPECT_EQ(StateOf(Controle()), controleAntes);
}

// Each of these stops before anything is changed.
TEST_F(RestoreTest, RefusesBeforeTouchingAnything) {
  // Each case copies the backup into its own folder, spoils the copy, and expects the reason as
  // the first line with data and files unchanged; the first folder name is too short to be a
  // stamp.
  const struct {
    const char* name;
    std::string folder;
    std::function<void(const std::string&)> spoil;  // on a copy of the backup folder
    bool answer;
    std::string line;
  } cases[] = {
      {"not a backup folder", "20240305140", nullptr, true,
       "não é um backup do atualizador (o nome deve ser a data e a hora, AAAAMMDDhhmmss)."},
      {"data dump cut short", "202403051408",
       [](const std::string& pasta) {
         const std::string dump = ReadFile(pasta + "shop.sql");
         // Cutting just before "-- Dump completed" removes the final line the check looks for.
         WriteFile(pasta + "shop.sql", dump.substr(0, dump.rfind("-- Dump completed")));
       },
       true,
       "O arquivo \"shop.sql\" do backup está incompleto (falta a linha final do mysqldump)."},
      {"control dump cut short", "202403051409",
       [](const std::string& pasta) {
         const std::string dump = ReadFile(pasta + "controle.sql");
         WriteFile(pasta + "controle.sql", dump.substr(0, dump.size() / 2));
       },
       true,
       "O arquivo \"controle.sql\" do backup está incompleto ou não foi gravado pelo "
       "atualizador."},
      {"control dump in the clear", "202403051410",
       [](const std::string& pasta) {
         WriteFile(pasta + "controle.sql", "DROP TABLE cliente;\n-- Dump completed\n");
       },
       true,
       "O arquivo \"controle.sql\" do backup está incompleto ou não foi gravado pelo "
       "atualizador."},
      {"no dumps", "202403051411",
       [](const std::string& pasta) {
         fs::remove(pasta + "shop.sql");
         fs::remove(pasta + "controle.sql");
       },
       true, "não tem \"shop.sql\" nem \"controle.sql\"."},
      {"answered No", "202403051412", nullptr, false, "Restauração cancelada."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui.lines.clear();
    ui.boxes.clear();
    ui.answers = {c.answer};
    const std::string pasta = backupRoot.Path() + c.folder + "/";
    fs::copy(Pasta(), pasta, fs::copy_options::recursive);
    if (c.spoil) c.spoil(pasta);
    EXPECT_FALSE(dbupdate::Restore(context, "Loja", pasta));
    ASSERT_FALSE(ui.lines.empty());
    // Only the line's ending is fixed, so the reason is checked with ends_with.
    EXPECT_TRUE(ui.lines.front().ends_with(c.line)) << ui.lines.front();
    // Only a refusal by the operator comes after the question.
    EXPECT_EQ(ui.boxes.size(), c.answer ? 0u : 1u);
    EXPECT_EQ(StateOf(Dados()), dadosDepois);
    EXPECT_EQ(ReadFile(Instalacao() + "biblioteca.dll"), "depois");
  }
}

TEST_F(RestoreTest, AFailingClientEndsTheRestoreWithItsReason) {
  ui.answers = {true};
  {
    // The fixture's own client takes the same password.
    const testsupport::ScopedEnv senha("ATUALIZADOR_DB_PASSWORD", "senha-errada");
    // Ending the scope here lets StateOf's fixture queries below use the right password again.
    EXPECT_FALSE(dbupdate::Restore(context, "Loja", Pasta()));
  }
  // Four lines: the third carries the client's "Access denied" text after the database name, and
  // the fourth reports the restore unfinished.
  ASSERT_EQ(ui.lines.size(), 4u);
  EXPECT_TRUE(
      ui.lines[2].starts_with("Falha ao restaurar a base de dados " + Dados() + ": o cliente "))
      << ui.lines[2];
  EXPECT_NE(ui.lines[2].find("Access denied"), std::string::npos) << ui.lines[2];
  EXPECT_EQ(ui.lines[3], "Restauração não foi concluída");
  EXPECT_EQ(StateOf(Dados()), dadosDepois);
}

// Without --yes the question goes to stderr and takes its default No, giving exit code 1 and only
// the cancel line; with --yes it exits 0 with both databases as at the backup.
TEST_F(RestoreTest, TheCommandLineRestoresWithYesAndAsksWithout) {
  const Strings command = {
      testsupport::CliPath(), "--dir", Instalacao(), "--profile", "Loja", "--restore", Pasta()};
  const testsupport::ProgramOutput no = testsupport::RunProgram(command);
  EXPECT_EQ(no.exitCode, 1);
  EXPECT_TRUE(no.err.starts_with("pergunta: Restaurar o backup de 05/03/2024 14:07:00? "));
  EXPECT_TRUE(no.err.ends_with(" [s/N] n\n")) << no.err;
  EXPECT_EQ(testsupport::Lines(no.out), Strings{"Restauração cancelada."});
  EXPECT_EQ(StateOf(Dados()), dadosDepois);

  Strings yes = command;
  yes.push_back("--yes");
  const testsupport::ProgramOutput done = testsupport::RunProgram(yes);
  EXPECT_EQ(done.exitCode, 0) << done.out << done.err;
  EXPECT_EQ(testsupport::Lines(done.out).back(), "Restauração concluída com sucesso");
  EXPECT_EQ(StateOf(Dados()), dadosAntes);
  EXPECT_EQ(StateOf(Controle()), controleAntes);
}

// The folders to pick from: newest first, whatever the stamp's length, and after a failed
// update the one made before it at the top, once.
TEST_F(RestoreTest, TheCommandLineListsTheBackupMadeBeforeAnInterruptedUpdateFirst) {
  // Seeds the data database as an installation, so a journal can be loaded for it below.
  testsupport::SeedInstallation(Dados(), "REG-1", "1.2.5.0");
  // "lixo" is no stamp and is left out; the "-2" folder is listed before the plain folder of the
  // same second.
  for (const char* folder : {"20240305140759", "20240305140759-2", "202403051500", "lixo"})
    fs::create_directories(backupRoot.Path() + folder);
  // A file with a stamp-like name is not listed, since only folders are backups.
  WriteFile(backupRoot.Path() + "20240306000000", "um arquivo, não uma pasta");
  const Strings command = {testsupport::CliPath(), "--dir", Instalacao(), "--profile", "Loja",
                           "--list-backups"};
  const std::string root = backupRoot.Path();
  const Strings newestFirst = {
      root + "202403051500/  05/03/2024 15:00", root + "20240305140759-2/  05/03/2024 14:07:59",
      root + "20240305140759/  05/03/2024 14:07:59", root + "20240305140700/  05/03/2024 14:07:00"};
  const testsupport::ProgramOutput plain = testsupport::RunProgram(command);
  EXPECT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(testsupport::Lines(plain.out), newestFirst);

  // An update left half-done, whose journal names the backup of 14:07:00.
  dbupdate::DatabaseConnections connections(context);
  ASSERT_TRUE(dbupdate::LoadJournal(context, connections, "Loja", true));
  // Marks an update pending and writes a journal row naming Pasta() as its backup, so that folder
  // moves to the top with its note and is not listed again below.
  MariaDbServer::Execute(
      "UPDATE tbl_versao SET atualizar = 1; INSERT INTO tbl_atualizacao_diario VALUES "
      "('1.2.6.0', 'inicial', 'h', 1, 2, 0, 'CAIXA01', NOW(6), '" +
          Pasta() + "')",
      Dados());
  const testsupport::ProgramOutput interrupted = testsupport::RunProgram(command);
  EXPECT_EQ(interrupted.exitCode, 0) << interrupted.err;
  EXPECT_EQ(testsupport::Lines(interrupted.out),
            (Strings{Pasta() + "  05/03/2024 14:07:00  (antes da atualização interrompida)",
                     newestFirst[0], newestFirst[1], newestFirst[2]}));
}

// A 14- or 12-digit stamp, optionally with "-" and digits and with or without a trailing slash,
// gives the date with or without seconds; a second of 60, a month of 13, a minute of 60, 13
// digits, an empty or non-digit suffix, another layout or an empty string give "".
TEST(BackupDate, ReadsTheFolderNameTheBackupGives) {
  const struct {
    const char* folder;
    const char* date;
  } cases[] = {
      {"/b/20240305140759/", "05/03/2024 14:07:59"},
      {"/b/20240305140759-2/", "05/03/2024 14:07:59"},
      {"/b/20240305140759-12", "05/03/2024 14:07:59"},
      {"/b/20240305140760/", ""},
      {"/b/20240305140759-/", ""},
      {"/b/20240305140759-x/", ""},
      {"/b/202403051407-2/", "05/03/2024 14:07"},
      {"/b/202403051407/", "05/03/2024 14:07"},
      {"202412312359", "31/12/2024 23:59"},
      {"/b/202413051407/", ""},
      {"/b/202403051460", ""},
      {"/b/2024030514077/", ""},
      {"/b/2024-3-05-14:07/", ""},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dbupdate::BackupDate(c.folder), c.date) << c.folder;
}

}  // namespace
