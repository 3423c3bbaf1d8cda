/*
 * Integration tests of the backup taken before a database update, run against a live MariaDB
 * fixture and skipped when it is absent. Each fixture writes a CRLF profile INI. It then runs
 * dbupdate::Backup or a whole app::UpdateRun with a fake clock, a UI that records lines,
 * percentages and boxes, and a file system that fails on request. The checks read the status
 * lines, the dumps kept in the folder named from the clock's second, and the installation folder,
 * which must end with no dump or temporary copy. A probe script copied in as mysqldump fails a
 * chosen dump or records its calls.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FakeClock.h"
#include "FakeWindowFinder.h"
#include "FaultyFileSystem.h"
#include "MariaDbServer.h"
#include "RecordingUi.h"
#include "RunProgram.h"
#include "ScopedEnv.h"
#include "TestInstallation.h"
#include "VersionChain.h"
#include "app/ProfileList.h"
#include "app/Startup.h"
#include "app/UpdateRun.h"
#include "config/Config.h"
#include "config/Cripto.h"
#include "dbupdate/Backup.h"
#include "dbupdate/BackupDump.h"
#include "files/SelfUpdate.h"
#include "session/Session.h"
#include "text/Text.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FakeReply;
using testsupport::MariaDbServer;
using testsupport::ReadFile;
using testsupport::ScopedDatabase;
using testsupport::ScopedEnv;
using testsupport::WriteFile;
using Strings = std::vector<std::string>;
using Box = testsupport::RecordingUi::Box;

// Path of the shell probe which, copied beside the updater as mysqldump, fails the dump named by a
// fault variable or records its calls in a file with ".args" added.
const std::string kDumpProbe = std::string(ATUALIZADOR_TEST_DATA) + "/../support/DumpProbe.sh";
// Prefix of the line mysqldump writes last; a stored dump without it is reported incomplete, and
// Undated removes it because its date differs between two dumps.
const std::string kCompleted = "-- Dump completed on ";
const std::string kSemDados = "**** Arquivo dos dados não foi gerado ***";
const std::string kSemControle = "**** Arquivo das definições do sistema não foi gerado ****";
// Status lines without reasons: success is two lines, while a failure names each dump not made,
// data before control, between single-space lines.
const Strings kSucesso = {"Backup dos arquivos", "Backup concluído com sucesso"};
const Strings kFalha = {
    "Backup dos arquivos", "Backup não foi concluído", " ", kSemDados, kSemControle, " "};
const Strings kFalhaDados = {"Backup dos arquivos", "Backup não foi concluído", " ", kSemDados,
                             " "};
const Strings kFalhaControle = {"Backup dos arquivos", "Backup não foi concluído", " ",
                                kSemControle, " "};
// Dump options in command-line order; FreshDump passes them to the real tool and the argument
// check expects them between "-u root" and the database.
const Strings kOpcoes = {"--single-transaction", "--routines", "--events", "--triggers",
                         "--hex-blob"};

// Names in a folder, files and folders, sorted; none when the folder is missing.
Strings Entries(const std::string& folder) {
  Strings names;
  std::error_code ec;
  // The error_code overloads stop the loop on a missing or unreadable folder instead of throwing,
  // so a folder that was never made lists nothing.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The dumps and the temporary files beside them in a folder.
Strings Dumps(const std::string& folder) {
  Strings dumps;
  for (const std::string& name : Entries(folder)) {
    // Also counts temporary copies, whose names add ".sql.atualizador-" and more to the dump name,
    // so a leftover copy shows up in the comparison.
    if (name.ends_with(".sql") || name.find(".sql.atualizador-") != std::string::npos) {
      dumps.push_back(name);
    }
  }
  return dumps;
}

// Keeps empty pieces: "a\r\n\r\nb" gives {"a", "", "b"}, and a text ending in the separator ends
// with an empty part.
Strings Split(const std::string& text, const std::string& separator) {
  Strings parts;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type at = text.find(separator, start);
    parts.push_back(text.substr(start, at - start));
    if (at == std::string::npos) return parts;
    start = at + separator.size();
  }
}

// Bytes as the Latin-1 characters of the same codes, in UTF-8, and back.
std::string Latin1(const std::string& bytes) {
  // Byte 0xC3 becomes U+00C3, written in UTF-8 as C3 83; the control dump's lines are expected to
  // reach config::Cripto in this form.
  std::u32string chars;
  for (const unsigned char byte : bytes)
    chars.push_back(byte);
  return text::EncodeUtf8(chars);
}

std::string Latin1Bytes(const std::string& utf8) {
  std::string bytes;
  for (const char32_t c : text::DecodeUtf8(utf8)) {
    // A code point above 0xFF fails the check, but its low eight bits are still pushed so the
    // comparisons after it run.
    EXPECT_LE(c, 0xFFu) << "not a byte";
    bytes.push_back(static_cast<char>(c));
  }
  return bytes;
}

// Status lines with the reasons ("Motivo: ...") taken out, and those reasons.
struct Shown {
  explicit Shown(const Strings& all) {
    // A line goes to reasons only when it begins with "Motivo: "; both lists keep the order the UI
    // recorded.
    for (const std::string& line : all)
      (line.starts_with("Motivo: ") ? reasons : lines).push_back(line);
  }
  Strings lines;
  Strings reasons;
};

// Each reason holds its expected part, in order.
void ExpectReasons(const Strings& reasons, const Strings& parts) {
  // The sizes are asserted first so the loop indexes within both lists; each reason only has to
  // contain its part.
  ASSERT_EQ(reasons.size(), parts.size()) << testing::PrintToString(reasons);
  for (std::size_t i = 0; i < parts.size(); ++i)
    EXPECT_NE(reasons[i].find(parts[i]), std::string::npos) << reasons[i];
}

// The dump tool beside the updater is the probe, which fails the dump of a database when the
// fault's variable names it.
struct ProbeFault {
  // Kept in this object so the fault variable is released with it; empty until Install.
  std::optional<ScopedEnv> variable;
  void Install(const std::string& installation, const char* fault, const std::string& database) {
    // The installation path ends in a slash, so this names mysqldump inside it; copy_file throws
    // if that file already exists, so an installation takes one probe.
    const std::string probe = installation + "mysqldump";
    fs::copy_file(kDumpProbe, probe);
    fs::permissions(probe, fs::perms::owner_all);
    variable.emplace(fault, database);
  }
};

// The dump without the line that dates it.
std::string Undated(const std::string& dump) {
  // Cuts from the start of the completion line through its newline, so two dumps made at different
  // times can compare equal.
  const std::string::size_type at = dump.find(kCompleted);
  EXPECT_NE(at, std::string::npos) << "no completion line";
  if (at == std::string::npos) return dump;
  return dump.substr(0, at) + dump.substr(dump.find('\n', at) + 1);
}

// A profile "Loja" on the test server with both server and port keys of each database, and
// PathBackup; the clock stands at 2024-03-05 14:07:59.
class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so without the server every test of the fixture is skipped
    // rather than failed.
    if (!MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture (scripts/mariadb start)";
    databases.emplace("backup", ScopedDatabase::Databases::kTwo);
    // This second names the backup folder 20240305140759, year through second, which Pasta and
    // Nova build on.
    clock.SetLocal(2024, 3, 5, 14, 7, 59);
    WriteProfile(Dados(), Controle(), backupRoot.Path());
    ASSERT_TRUE(session.InitConfig(installation.Path(), false, ui));
  }

  const std::string& Dados() const { return databases->Name(); }
  const std::string& Controle() const { return databases->SecondName(); }
  const std::string& Instalacao() const { return installation.Path(); }
  std::string Pasta() const { return backupRoot.Path() + "20240305140759/"; }
  // The folder of a second backup in the same second.
  std::string Nova() const { return backupRoot.Path() + "20240305140759-2/"; }

  // Both databases get their own server and port keys, both pointing at the fixture.
  void WriteProfile(const std::string& dados, const std::string& controle,
                    const std::string& pathBackup) {
    const std::string host = MariaDbServer::Host();
    const std::string port = std::to_string(MariaDbServer::Port());
    WriteFile(Instalacao() + "Quorvel.ini",
              "[Sistema]\r\nPathBackup=" + pathBackup + "\r\n[Loja]\r\nServidor=" + host +
                  "\r\nPorta=" + port + "\r\nAlias=" + dados + "\r\nControleServidor=" + host +
                  "\r\nControlePorta=" + port + "\r\nControleAlias=" + controle + "\r\n");
  }

  bool RunBackup() { return dbupdate::Backup(context, "Loja", clock); }

  // A dump made with the real tool and the same options, for comparison.
  static std::string FreshDump(const std::string& database) {
    // The real tool takes the password from MYSQL_PWD here, whereas the backup passes it in an
    // option file.
    const ScopedEnv senha("MYSQL_PWD", MariaDbServer::Password());
    Strings argv = {
        "mysqldump", "-h",  MariaDbServer::Host(), "-P", std::to_string(MariaDbServer::Port()),
        "-u",        "root"};
    argv.insert(argv.end(), kOpcoes.begin(), kOpcoes.end());
    argv.push_back(database);
    const testsupport::ProgramOutput dump = testsupport::RunProgram(argv);
    EXPECT_EQ(dump.exitCode, 0) << dump.err;
    return dump.out;
  }

  testsupport::TestInstallation installation;
  testsupport::TempDir backupRoot;
  testsupport::RecordingUi ui;
  testsupport::FakeClock clock;
  // Without faults unless a test turns them on.
  testsupport::FaultyFileSystem files;
  // Members are built in declaration order: files before session, and session and ui before
  // context, since each is built from those above it.
  session::Session session{files};
  session::RunContext context{session, ui, installation.Path()};
  std::optional<ScopedDatabase> databases;
};

// One backup outcome: the flags set the run up and the rest is what it must show; the defaults
// describe a successful run on two existing databases.
struct OutcomeCase {
  std::string name;
  bool dadosExiste = true;
  bool controleExiste = true;
  bool senhaErrada = false;
  // The backup root is put under a regular file, so its folder cannot be created.
  bool pastaImpossivel = false;
  // A fault of the probe (DumpProbe.sh) and whether it hits the data dump or the control dump.
  const char* sonda = nullptr;
  bool sondaNosDados = true;
  bool resultado = true;
  Strings linhas;
  // A part of each reason line, in order.
  Strings motivos;
  std::vector<int> percentuais;
  Strings dumpsGuardados;
};

void PrintTo(const OutcomeCase& c, std::ostream* out) {
  *out << c.name;
}

class BackupOutcomeTest : public BackupTest, public ::testing::WithParamInterface<OutcomeCase> {};

// Every pattern matches (Quorvel.ini, b.xml, c.exe, the two libraries): four steps of 14.
TEST_P(BackupOutcomeTest, LinesProgressAndDumpsKept) {
  const OutcomeCase& c = GetParam();
  WriteFile(Instalacao() + "b.xml", "<b/>");
  WriteFile(Instalacao() + "c.exe", "exe");
  std::string raiz = backupRoot.Path();
  // "arquivo" is a file, so no folder can be made at "arquivo/backup/".
  if (c.pastaImpossivel) {
    WriteFile(raiz + "arquivo", "not a folder");
    raiz += "arquivo/backup/";
  }
  // A unique name absent from the server makes that dump fail with "Unknown database".
  WriteProfile(c.dadosExiste ? Dados() : MariaDbServer::UniqueName("ausente"),
               c.controleExiste ? Controle() : MariaDbServer::UniqueName("ausente"), raiz);
  std::optional<ScopedEnv> senha;
  // The wrong password reaches both dumps, so both reasons read "Access denied".
  if (c.senhaErrada) senha.emplace("ATUALIZADOR_DB_PASSWORD", "senha-errada");
  ProbeFault sonda;
  if (c.sonda) sonda.Install(Instalacao(), c.sonda, c.sondaNosDados ? Dados() : Controle());

  EXPECT_EQ(RunBackup(), c.resultado);
  const Shown shown(ui.lines);
  EXPECT_EQ(shown.lines, c.linhas);
  ExpectReasons(shown.reasons, c.motivos);
  EXPECT_EQ(ui.percents, c.percentuais);
  EXPECT_TRUE(ui.boxes.empty());
  // The folder is looked for under the root actually used; when it was never made, nothing is
  // listed.
  EXPECT_EQ(Dumps(raiz + "20240305140759/"), c.dumpsGuardados);
  EXPECT_EQ(Dumps(Instalacao()), Strings{});
}

// Only the successful run ends its progress with 0; a failed run stops at its last step, e.g. 70
// when the control dump fails after five steps of 14. Case names become the instance names.
INSTANTIATE_TEST_SUITE_P(
    Casos, BackupOutcomeTest,
    ::testing::Values(OutcomeCase{.name = "BothDumps",
                                  .linhas = kSucesso,
                                  .motivos = {},
                                  .percentuais = {14, 24, 38, 52, 66, 80, 94, 0},
                                  .dumpsGuardados = {"controle.sql", "shop.sql"}},
                      // One dump alone is no backup: the update changes both databases.
                      OutcomeCase{.name = "ControlDatabaseMissing",
                                  .controleExiste = false,
                                  .resultado = false,
                                  .linhas = kFalhaControle,
                                  .motivos = {"Unknown database"},
                                  .percentuais = {14, 28, 42, 56, 70},
                                  .dumpsGuardados = {"shop.sql"}},
                      OutcomeCase{.name = "DataDatabaseMissing",
                                  .dadosExiste = false,
                                  .resultado = false,
                                  .linhas = kFalhaDados,
                                  .motivos = {"Unknown database"},
                                  .percentuais = {10, 24, 38, 52, 66, 80},
                                  .dumpsGuardados = {"controle.sql"}},
                      OutcomeCase{.name = "DataDumpCutShortByAFullDisk",
                                  .sonda = "DUMP_PROBE_DISK_FULL",
                                  .resultado = false,
                                  .linhas = kFalhaDados,
                                  .motivos = {"mysqldump terminou com o código 2: mysqldump: "
                                              "Got errno 28 on write"},
                                  .percentuais = {10, 24, 38, 52, 66, 80},
                                  .dumpsGuardados = {"controle.sql"}},
                      OutcomeCase{.name = "ControlDumpWithoutItsLastLine",
                                  .sonda = "DUMP_PROBE_NO_END",
                                  .sondaNosDados = false,
                                  .resultado = false,
                                  .linhas = kFalhaControle,
                                  .motivos = {"o arquivo gerado está incompleto (falta a linha "
                                              "final do mysqldump)"},
                                  .percentuais = {14, 28, 42, 56, 70},
                                  .dumpsGuardados = {"shop.sql"}},
                      OutcomeCase{.name = "WrongPassword",
                                  .senhaErrada = true,
                                  .resultado = false,
                                  .linhas = kFalha,
                                  .motivos = {"Access denied", "Access denied"},
                                  .percentuais = {14, 28, 42, 56},
                                  .dumpsGuardados = {}},
                      OutcomeCase{.name = "BackupFolderCannotBeMade",
                                  .pastaImpossivel = true,
                                  .resultado = false,
                                  .linhas = kFalha,
                                  .motivos = {"não foi possível criar a pasta ",
                                              "não foi possível criar a pasta "},
                                  .percentuais = {14, 28, 42, 56},
                                  .dumpsGuardados = {}}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

// The data dump must hold the table, procedure, trigger and blob as hex; the control dump is
// stored scrambled with CRLF ends, one scrambled line per line of a fresh dump of that database.
TEST_F(BackupTest, TheDumpsHoldWhatARestoreNeedsAndTheControlDumpComesBackExactly) {
  MariaDbServer::Execute(
      "CREATE TABLE itens (id INT PRIMARY KEY, foto BLOB, dobro INT);"
      "INSERT INTO itens (id, foto) VALUES (1, X'00FF10');"
      "CREATE PROCEDURE conta_itens() SELECT COUNT(*) FROM itens;"
      "CREATE TRIGGER itens_dobro BEFORE INSERT ON itens FOR EACH ROW SET NEW.dobro = NEW.id * 2",
      Dados());
  MariaDbServer::Execute(
      "CREATE TABLE menus (id INT PRIMARY KEY, nome VARCHAR(60)) DEFAULT CHARSET=utf8mb4;"
      "INSERT INTO menus VALUES (1, 'Ação fiscal: emissão, ü e ÿ'), (2, 'Recibo 🧾 pago');"
      "CREATE EVENT limpa_menus ON SCHEDULE EVERY 1 DAY DO DELETE FROM menus WHERE id < 0",
      Controle());
  ASSERT_TRUE(RunBackup());

  const std::string dados = ReadFile(Pasta() + "shop.sql");
  for (const char* part : {"CREATE TABLE `itens`", "PROCEDURE `conta_itens`",
                           "TRIGGER itens_dobro BEFORE INSERT", "0x00FF10"})
    EXPECT_NE(dados.find(part), std::string::npos) << part;

  const std::string original = FreshDump(Controle());
  const std::string guardado = ReadFile(Pasta() + "controle.sql");
  ASSERT_TRUE(guardado.ends_with("\r\n"));
  // The trailing CRLF is removed first; otherwise Split would add an empty part and the counts
  // would differ by one.
  const Strings embaralhadas = Split(guardado.substr(0, guardado.size() - 2), "\r\n");
  const Strings originais = testsupport::Lines(original);
  ASSERT_EQ(embaralhadas.size(), originais.size());
  std::string devolvido;
  for (std::size_t i = 0; i < originais.size(); ++i) {
    // The completion line is skipped because its date differs between the backup and the fresh
    // dump.
    if (!originais[i].starts_with(kCompleted)) {
      // Each line is read as Latin-1 before scrambling: "ç" is UTF-8 C3 A7 and enters Cripto as
      // "Ã§".
      EXPECT_EQ(embaralhadas[i], config::Cripto(Latin1(originais[i]))) << originais[i];
    }
    // Unscrambling and turning the characters back into bytes rebuilds the original UTF-8 line,
    // rejoined with LF as the fresh dump has.
    devolvido += Latin1Bytes(config::Decripto(embaralhadas[i])) + "\n";
  }
  EXPECT_EQ(Undated(devolvido), Undated(original));
  // The accents and the four-byte emoji come back byte for byte, and the event is present.
  for (const char* part :
       {"Ação fiscal: emissão, ü e ÿ", "Recibo 🧾 pago", "EVENT `limpa_menus`"})
    EXPECT_NE(devolvido.find(part), std::string::npos) << part;
}

TEST_F(BackupTest, TheInstallationFilesAreCopiedButNotItsFolders) {
  // A root two missing levels deep, so the backup must create the folders on the way.
  const std::string raiz = backupRoot.Path() + "novo/nivel/";
  WriteProfile(Dados(), Controle(), raiz);
  // Only some of these are copied: D.DLL in capitals is, while notas.txt and atualizador are not.
  for (const char* name : {"b.xml", "c.exe", "D.DLL", "notas.txt", "atualizador"})
    WriteFile(Instalacao() + name, name);
  fs::create_directories(Instalacao() + "sub");
  WriteFile(Instalacao() + "sub/x.ini", "x");
  // A folder with a copied extension is not copied, nor is sub with its file.
  fs::create_directory(Instalacao() + "pasta.ini");

  ASSERT_TRUE(RunBackup());
  const std::string pasta = raiz + "20240305140759/";
  // The two libraries are not written here; they come with the test installation.
  EXPECT_EQ(Entries(pasta), (Strings{"D.DLL", "Quorvel.ini", "b.xml", "c.exe", "controle.sql",
                                     "libeay32.dll", "shop.sql", "ssleay32.dll"}));
  EXPECT_EQ(ReadFile(pasta + "D.DLL"), "D.DLL");
  EXPECT_EQ(ReadFile(pasta + "Quorvel.ini"), ReadFile(Instalacao() + "Quorvel.ini"));
}

// Where the file system is not flushed as a whole, each dump is flushed by itself before the
// backup counts: two flushes more than where one flush covers everything.
TEST_F(BackupTest, EachDumpIsFlushedWhereTheFileSystemIsNotFlushedWhole) {
  // Both runs fall in the same second, so the second writes to the -2 folder; only the number of
  // file syncs is compared.
  std::map<bool, int> flushes;
  for (const bool whole : {true, false}) {
    files.syncsWholeFileSystem = whole;
    // Reset before each run so each map entry holds one run's syncs.
    files.fileSyncs = 0;
    ASSERT_TRUE(RunBackup()) << whole;
    flushes[whole] = files.fileSyncs;
  }
  EXPECT_EQ(flushes[false] - flushes[true], 2);
}

TEST_F(BackupTest, WithoutTheDumpToolOnlyAWarningIsShown) {
  // With PATH empty the tool can be found only beside the updater, where the file is not a
  // program.
  const ScopedEnv semPath("PATH", "");
  // Beside the updater but not a program.
  WriteFile(Instalacao() + "mysqldump", "texto");

  EXPECT_FALSE(RunBackup());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].kind, Box::Kind::Warning);
  EXPECT_EQ(ui.boxes[0].text, "MySQL Dump não encontrado na pasta do atualizador.");
  EXPECT_TRUE(ui.lines.empty());
  EXPECT_TRUE(ui.percents.empty());
  EXPECT_EQ(Entries(backupRoot.Path()), Strings{});
}

TEST_F(BackupTest, NoBackupReplacesTheFilesOfAnEarlierOne) {
  MariaDbServer::Execute(
      "CREATE TABLE notas (texto VARCHAR(20)); INSERT INTO notas VALUES "
      "('primeira')",
      Dados());
  const std::string antes = ReadFile(Instalacao() + "Quorvel.ini");
  ASSERT_TRUE(RunBackup());
  // The operator tries again at once, after the update changed the database.
  MariaDbServer::Execute("INSERT INTO notas VALUES ('segunda')", Dados());
  WriteFile(Instalacao() + "Quorvel.ini", antes + "[Nova]\r\n");
  // Two more runs in the same second take the -2 and -3 folders instead of rewriting the first.
  ASSERT_TRUE(RunBackup());
  ASSERT_TRUE(RunBackup());
  // One second later the folder name is new and needs no suffix.
  clock.SetLocal(2024, 3, 5, 14, 8, 0);
  ASSERT_TRUE(RunBackup());

  EXPECT_EQ(Entries(backupRoot.Path()),
            (Strings{"20240305140759", "20240305140759-2", "20240305140759-3", "20240305140800"}));
  EXPECT_EQ(ReadFile(Pasta() + "shop.sql").find("'segunda'"), std::string::npos);
  EXPECT_NE(ReadFile(Pasta() + "shop.sql").find("'primeira'"), std::string::npos);
  // The first backup's Quorvel.ini is still the one from before the change.
  EXPECT_EQ(ReadFile(Pasta() + "Quorvel.ini"), antes);
  EXPECT_NE(ReadFile(backupRoot.Path() + "20240305140759-2/shop.sql").find("'segunda'"),
            std::string::npos);
  Strings quatroVezes;
  for (int i = 0; i < 4; ++i)
    quatroVezes.insert(quatroVezes.end(), kSucesso.begin(), kSucesso.end());
  EXPECT_EQ(ui.lines, quatroVezes);
}

TEST_F(BackupTest, ThePasswordReachesTheToolOnlyThroughAPrivateFile) {
  const std::string probe = Instalacao() + "mysqldump";
  // Installed without a fault, the probe lets both dumps succeed while recording each call.
  fs::copy_file(kDumpProbe, probe);
  fs::permissions(probe, fs::perms::owner_all);

  ASSERT_TRUE(RunBackup());
  EXPECT_EQ(Dumps(Pasta()), (Strings{"controle.sql", "shop.sql"}));
  const std::string record = ReadFile(probe + ".args");
  EXPECT_EQ(record.find(MariaDbServer::Password()), std::string::npos);

  // One block per run: the option file's mode, then the command line, then an empty line.
  const Strings blocks = Split(record, "\n\n");
  // Two blocks each end with a blank line, so splitting "A\n\nB\n\n" gives "A", "B" and a final
  // empty part: three.
  ASSERT_EQ(blocks.size(), 3u);
  const std::string option = "--defaults-extra-file=";
  const std::string databases[] = {Dados(), Controle()};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(databases[i]);
    const Strings lines = testsupport::Lines(blocks[i]);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "mode=600");
    // The script's interpreter comes first on its command line.
    Strings argv(std::find(lines.begin(), lines.end(), probe), lines.end());
    ASSERT_GE(argv.size(), 2u);
    ASSERT_TRUE(argv[1].starts_with(option)) << argv[1];
    // The option file and its private folder are both gone once the backup ends.
    const fs::path file = argv[1].substr(option.size());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(file.parent_path()));
    // The path differs per run, so only the option itself is compared.
    argv[1] = option;
    Strings expected = {
        probe, option, "-h", MariaDbServer::Host(), "-P", std::to_string(MariaDbServer::Port()),
        "-u",  "root"};
    expected.insert(expected.end(), kOpcoes.begin(), kOpcoes.end());
    // "--" ends the options, so a database name starting with a dash is not read as one.
    expected.insert(expected.end(), {"--", databases[i]});
    EXPECT_EQ(argv, expected);
  }
}

TEST_F(BackupTest, TheDumpsReachABackupFolderOnAnotherFileSystem) {
  struct stat instalacao {};
  struct stat memoria {};
  // The test needs /dev/shm on another device than the installation; otherwise it is skipped.
  if (stat(Instalacao().c_str(), &instalacao) != 0 || stat("/dev/shm", &memoria) != 0 ||
      instalacao.st_dev == memoria.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  std::optional<testsupport::TempDir> outro;
  {
    // TMPDIR is changed only while the TempDir is created, so that folder lands in /dev/shm.
    const ScopedEnv tmp("TMPDIR", "/dev/shm");
    outro.emplace();
  }
  WriteProfile(Dados(), Controle(), outro->Path());

  ASSERT_TRUE(RunBackup());
  const std::string pasta = outro->Path() + "20240305140759/";
  EXPECT_EQ(Dumps(pasta), (Strings{"controle.sql", "shop.sql"}));
  // The completion line shows the whole data dump crossed to the other file system.
  EXPECT_NE(ReadFile(pasta + "shop.sql").find(kCompleted), std::string::npos);
  EXPECT_EQ(Dumps(Instalacao()), Strings{});
}

// A scrambled copy of the control dump that cannot be written is a failed dump like any other:
// named with its reason, no backup, and nothing left in the installation folder.
TEST_F(BackupTest, AControlDumpThatCannotBeScrambledIsNamedAndNoBackup) {
  // Far more than the room left, so the copy fills the disk.
  MariaDbServer::Execute(
      "CREATE TABLE menus (texto LONGTEXT); INSERT INTO menus VALUES "
      "(REPEAT('x', 300000))",
      Controle());
  // Reasons quote the file name, so the expected part starts with a quote and the copy's name
  // prefix in the installation folder.
  const std::string copia = "\"" + Instalacao() + "controle.sql.atualizador-";
  // In the first case 64 KiB leaves room for the data dump but not for the 300000-character
  // control copy, so only control fails; in the second a failed sync fails both dumps.
  const struct {
    const char* name;
    std::function<void(testsupport::FaultyFileSystem&)> fault;
    Strings linhas;
    Strings motivos;
    Strings dumpsGuardados;
  } cases[] = {
      {"the copy does not fit",
       // Room for the two option files only.
       [](auto& f) { f.spaceLeft = 64 * 1024; },
       kFalhaControle,
       {"Falha ao gravar o arquivo " + copia},
       {"shop.sql"}},
      {"the copy cannot be made durable",
       [](auto& f) { f.failSync = true; },
       kFalha,
       {"não foi possível gravá-lo no disco: ", "Falha ao gravar o arquivo " + copia},
       {"shop.sql"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Faults, counters, UI records and the backup folder are reset so each case starts like the
    // first run of the second.
    files.spaceLeft.reset();
    files.failSync = false;
    files.refused = 0;
    ui.lines.clear();
    ui.percents.clear();
    fs::remove_all(Pasta());
    c.fault(files);

    EXPECT_FALSE(RunBackup());
    const Shown shown(ui.lines);
    EXPECT_EQ(shown.lines, c.linhas);
    ExpectReasons(shown.reasons, c.motivos);
    // A positive refusal count shows the fault was actually reached.
    EXPECT_GT(files.refused, 0);
    EXPECT_EQ(Dumps(Pasta()), c.dumpsGuardados);
    EXPECT_EQ(Dumps(Instalacao()), Strings{});
  }
}

// A dump that does not reach the backup folder, or whose disk does not confirm it, is no
// backup: success is never claimed, each dump is named with its reason, an earlier backup of
// the same second keeps its dumps as they were and nothing stays in the installation folder.
TEST_F(BackupTest, DumpsThatCannotReachTheBackupFolderAreNoBackup) {
  // Contents of an earlier backup of the same second, which must stay untouched.
  const std::string anterior = "-- backup anterior\n";
  // The new backup goes to the -2 folder, whose path each move reason names.
  const std::string naPasta = "não foi possível movê-lo para a pasta " + Nova() + ": ";
  // With a failed rename, the data dump reports the move and the control copy its rename;
  // read-only blocks both moves; a failed sync fails both dumps.
  const struct {
    const char* name;
    std::function<void(testsupport::FaultyFileSystem&)> fault;
    Strings motivos;
  } cases[] = {
      // The scrambled copy cannot take the control dump's place either.
      {"rename fails",
       [](auto& f) { f.failRename = true; },
       {naPasta + "Input/output error", "Falha ao renomear o arquivo "}},
      {"backup folder read-only",
       [this](auto& f) { f.readOnly = {Nova()}; },
       {naPasta + "Permission denied", naPasta + "Permission denied"}},
      {"flush fails",
       [](auto& f) { f.failSync = true; },
       {"não foi possível gravá-lo no disco: Input/output error", "Falha ao gravar o arquivo "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    files.failRename = files.failSync = false;
    files.readOnly.clear();
    files.refused = 0;
    ui.lines.clear();
    // The backup of this second already made is the earlier one; this one goes beside it.
    fs::remove_all(Nova());
    fs::create_directories(Pasta());
    WriteFile(Pasta() + "shop.sql", anterior);
    WriteFile(Pasta() + "controle.sql", anterior);
    c.fault(files);

    EXPECT_FALSE(RunBackup());
    const Shown shown(ui.lines);
    EXPECT_EQ(shown.lines, kFalha);
    ExpectReasons(shown.reasons, c.motivos);
    EXPECT_GT(files.refused, 0);
    EXPECT_EQ(ReadFile(Pasta() + "shop.sql"), anterior);
    EXPECT_EQ(ReadFile(Pasta() + "controle.sql"), anterior);
    EXPECT_EQ(Dumps(Instalacao()), Strings{});
  }
}

// "&Atualizar" with "Atualizar base de dados" on a started installation whose databases are at
// 1.2.5.0, while the server publishes 1.2.6.0 and 1.2.7.0, on a file system the test may fault.
class BackupRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture (scripts/mariadb start)";
    databases.emplace("backup_run", ScopedDatabase::Databases::kTwo);
    testsupport::SeedInstallation(databases->Name(), "REG-7", "1.2.5.0");
    // The control dump takes the control database's own server and port keys.
    const std::string servidor = MariaDbServer::Host();
    const std::string porta = std::to_string(MariaDbServer::Port());
    WriteFile(installation.Path() + "Quorvel.ini",
              "[Sistema]\r\nServer=" + installation.Server().ApiBase() +
                  "\r\nPathBackup=" + backupRoot.Path() + "\r\n[Loja]\r\nServidor=" + servidor +
                  "\r\nPorta=" + porta + "\r\nAlias=" + databases->Name() +
                  "\r\nControleServidor=" + servidor + "\r\nControlePorta=" + porta +
                  "\r\nControleAlias=" + databases->SecondName() + "\r\n");
    // The fake server answers update/ativo as active and update/atualizado with an empty object;
    // the chain publishes two steps past 1.2.5.0.
    installation.Reply("update/ativo", FakeReply::Json(R"({"ativo":true})"));
    installation.Reply("update/atualizado", FakeReply::Json("{}"));
    chain.Step("1.2.5.0", "1.2.6.0");
    chain.Step("1.2.6.0", "1.2.7.0");
    chain.NoDefinitions();
    // Startup must succeed before the profile is chosen and only the database update is selected.
    ASSERT_TRUE(app::Startup(context, profiles, replacement).Run({"/opt/quorvel/atualizador"}));
    profiles.ValueChanged("Loja");
    context.choices = {};
    context.choices.AtualizaBancoDados = true;
  }
  // Lines are cleared before each run so a case sees only its own output.
  app::RunResult Run() {
    ui.lines.clear();
    return app::UpdateRun(context, profiles, *session.ApiQuorvel()).Run();
  }

  testsupport::TestInstallation installation;
  testsupport::TempDir backupRoot;
  // Built from installation, declared above it; likewise files, ui and windows come before session
  // and context, and context before profiles.
  testsupport::VersionChain chain{installation};
  std::optional<ScopedDatabase> databases;
  testsupport::FaultyFileSystem files;
  testsupport::RecordingUi ui;
  testsupport::FakeWindowFinder windows;
  session::Session session{files};
  session::RunContext context{session, ui, installation.Path(), platform::ProcessRunner::Default(),
                              windows};
  app::ProfileList profiles{context};
  files::DirectReplacement replacement;
};

TEST_F(BackupRunTest, AFailedDumpEndsTheRunWithItsClosingLinesBeforeAnyChange) {
  // Far more than the room the second case leaves.
  MariaDbServer::Execute(
      "CREATE TABLE menus (texto LONGTEXT); INSERT INTO menus VALUES "
      "(REPEAT('x', 300000))",
      databases->SecondName());
  // The first case fails the data dump through the probe; the second fills the disk while the
  // control dump's scrambled copy is written.
  const struct {
    const char* name;
    std::function<void(ProbeFault&)> fault;
    std::string semDump;
    std::string motivo;
  } cases[] = {
      {"the data dump cut short by a full disk",
       [this](ProbeFault& probe) {
         probe.Install(installation.Path(), "DUMP_PROBE_DISK_FULL", databases->Name());
       },
       kSemDados, "mysqldump: Got errno 28 on write"},
      {"the scrambled copy of the control dump does not fit",
       [this](ProbeFault&) { files.spaceLeft = 64 * 1024; }, kSemControle,
       "No space left on device"},
  };
  const Strings closing = {"Erro ao efetuar backup.",
                           "Atualização do banco de dados encerrada.",
                           "Entre em contato com o suporte.",
                           ".",
                           ".",
                           ".",
                           "Erro na atualização. Verifique as mensagens anteriores."};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeFault probe;
    c.fault(probe);

    const app::RunResult result = Run();
    // The space limit is lifted right after the run so it reaches neither the checks nor the next
    // case.
    files.spaceLeft.reset();
    EXPECT_EQ(result.ending, app::RunEnding::Closed);
    EXPECT_FALSE(result.success);
    const Strings& lines = ui.lines;
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Backup concluído com sucesso"), lines.end());
    // The missing dump's line must be followed at once by its reason.
    const auto named = std::find(lines.begin(), lines.end(), c.semDump);
    ASSERT_NE(named, lines.end()) << testing::PrintToString(lines);
    ASSERT_NE(named + 1, lines.end());
    EXPECT_TRUE(named[1].starts_with("Motivo: ")) << named[1];
    EXPECT_NE(named[1].find(c.motivo), std::string::npos) << named[1];
    ASSERT_GE(lines.size(), closing.size());
    EXPECT_EQ(Strings(lines.end() - static_cast<long>(closing.size()), lines.end()), closing);
    // The version row is unchanged, so the run stopped before any update step.
    EXPECT_EQ(MariaDbServer::Query("SELECT versao, atualizar FROM tbl_versao", databases->Name()),
              (MariaDbServer::Rows{{"1.2.5.0", "0"}}));
  }
}

TEST(DumpOptionFileTest, TheToolReadsThePasswordBackExactly) {
  // Quotes, backslashes, edge spaces, tab, comment and separator characters, line breaks and
  // non-ASCII, each of which must come back from the tool unchanged.
  const Strings senhas = {"Qv#Velmora2019",         "aspas \" e barra \\ no meio",
                          "  brancos em volta  ",   "termina em barra\\",
                          "tab\te 'simples' # ; =", "quebra\nde linha\r",
                          R"(c:\novo\tabela\\)",    "ação"};
  for (const std::string& senha : senhas) {
    SCOPED_TRACE(senha);
    fs::path file;
    {
      // While this object lives the file exists with mode 0600 in a folder of mode 0700; both are
      // removed at its end.
      const dbupdate::DumpOptionFile options(platform::FileSystem::Default(), senha);
      file = options.Path();
      struct stat info {};
      ASSERT_EQ(stat(file.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0600u);
      ASSERT_EQ(stat(file.parent_path().c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0700u);
      const testsupport::ProgramOutput printed = testsupport::RunProgram(
          {"mysqldump", "--defaults-extra-file=" + file.string(), "--print-defaults"});
      ASSERT_EQ(printed.exitCode, 0) << printed.err;
      const std::string::size_type at = printed.out.rfind("--password=");
      ASSERT_NE(at, std::string::npos) << printed.out;
      // The password ends the printed output, followed by a space and a newline.
      EXPECT_EQ(printed.out.substr(at + std::string("--password=").size()), senha + " \n");
    }
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(file.parent_path()));
  }
}

}  // namespace
