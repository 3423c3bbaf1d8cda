#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include "MariaDbServer.h"
#include "RunProgram.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "TestInstallation.h"
#include "VersionChain.h"
#include "dbupdate/Readiness.h"

namespace {

using testsupport::FakeReply;
using testsupport::Lines;
using testsupport::MariaDbServer;
using testsupport::VersionChain;
using Strings = std::vector<std::string>;

// Download targets start with this prefix; the package path and a closing '&' follow.
constexpr const char* kDownload =
    "download?registro=7B1D5C2E-94A3-4F6B-8E21-C0D4A9F3B712&filename=";

// Every file below a folder with its content (and, unless only files are asked for, every
// folder), to show that nothing was written.
std::map<std::string, std::string> Snapshot(const std::string& folder, bool onlyFiles = false) {
  // A std::map orders entries by path, so two snapshots compare equal regardless of the order the
  // directory walk used.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[entry.path().string()] = testsupport::ReadFile(entry.path().string());
    } else if (!onlyFiles) {
      files[entry.path().string()] = "<folder>";
    }
  }
  return files;
}

// --plan on an installation whose databases are at 1.2.5.0, on a server that publishes 1.2.6.0
// and 1.2.7.0.
class CliPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture (scripts/mariadb start)";
    databases.emplace("cli_plano", testsupport::ScopedDatabase::Databases::kTwo);
    testsupport::SeedInstallation(databases->Name(), "REG-7", "1.2.5.0");
    installation.WriteDatabaseProfile("Loja", databases->Name(), databases->SecondName());
    chain.NoDefinitions();
    installation.Reply("update/atualizado", FakeReply::Json("{}"));
    ServeChain();
  }
  void ServeChain() {
    chain.Step("1.2.5.0", "1.2.6.0");
    chain.Step("1.2.6.0", "1.2.7.0");
    installation.Reply("update/ativo", FakeReply::Json(R"({"ativo":true})"));
  }
  // Only "--plan" is fixed; each test chooses "--database", "--no-program" and the other switches.
  testsupport::ProgramOutput Plan(Strings args) {
    args.insert(args.begin(), {testsupport::CliPath(), "--dir", installation.Path(), "--profile",
                               "Loja", "--plan"});
    return testsupport::RunProgram(args);
  }
  // A substring match, so a test can look for a query parameter anywhere in a target.
  bool Requested(const std::string& part) {
    const auto requests = installation.Server().Requests();
    return std::any_of(requests.begin(), requests.end(), [&](const auto& request) {
      return request.target.find(part) != std::string::npos;
    });
  }
  MariaDbServer::Rows Versao() {
    return MariaDbServer::Query("SELECT versao, atualizar FROM tbl_versao", databases->Name());
  }

  testsupport::TestInstallation installation;
  VersionChain chain{installation};
  std::optional<testsupport::ScopedDatabase> databases;
};

TEST_F(CliPlanTest, ShowsEveryStepOfAPendingUpdateAndChangesNothing) {
  chain.Definitions("REG-7", "1.2.7.0", "menudef",
                    {{"INSERT INTO menu VALUES (1)^INSERT INTO menu VALUES (2)^"},
                     {"INSERT INTO menu VALUES (3)^"}});
  // Sizes are in bytes: 2048 appears as "2,0 KB"; only capicom.dll is expected in the plan.
  installation.Reply("list", FakeReply::Json(
                                 R"([{"name":"libeay32.dll","path":"l/a","file_size":3},
                                     {"name":"capicom.dll","path":"l/c","file_size":2048}])"));
  FakeReply program;
  // 3 MiB of body, which the plan prints as "3,0 MB".
  program.body = std::string(3 * 1024 * 1024, 'z');
  program.contentType = "application/zip";
  installation.Server().Reply(std::string("/api/V1/") + kDownload + "versao/1.2.7.0/Quorvel.zip&",
                              program);
  const auto before = Snapshot(installation.Path());
  // Loading the configuration makes the per-user settings' empty folders, as every start does.
  const auto settingsBefore = Snapshot(installation.SettingsHome(), true);

  const auto r = Plan({"--database", "--nfe", "-log"});
  // 10 marks a pending update in plan mode.
  EXPECT_EQ(r.exitCode, 10) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  // The backup root lies beside the program.
  const std::string backup =
      std::filesystem::path(testsupport::CliPath()).parent_path().string() + "/backup/";
  const Strings expected = {
      "Plano da atualização da conexão Loja (nada foi alterado)",
      "Versão do banco de dados: 1.2.5.0",
      "Versão disponível: 1.2.7.0",
      "Atualizar base de dados: marcada",
      "Versão 1.2.6.0: 1 comandos iniciais, 2 comandos de tabelas, 1 comandos finais",
      "Versão 1.2.7.0: 1 comandos iniciais, 2 comandos de tabelas, 1 comandos finais",
      "Definições da versão 1.2.7.0:",
      "  menudef: 3 comandos em 3 páginas",
      "  formdef: 0 comandos em 1 páginas",
      "  editdef: 0 comandos em 1 páginas",
      "  tabledef: 0 comandos em 1 páginas",
      "  fielddef: 0 comandos em 1 páginas",
      "  reportdefgeral: 0 comandos em 1 páginas",
      "  reportdefperso: 0 comandos em 1 páginas",
      "  sqldef: 0 comandos em 1 páginas",
      "  viewdef: 0 comandos em 1 páginas",
      "Arquivo essencial a baixar: capicom.dll (2,0 KB)",
      "Pacote a baixar: versao/1.2.7.0/Quorvel.zip (3,0 MB)",
      "Pacote a baixar: schemas/nfe.zip (tamanho não informado)",
  };
  const Strings lines = Lines(r.out);
  // Two more lines after the expected ones: the backup line, whose size estimate varies, and the
  // closing line.
  ASSERT_EQ(lines.size(), expected.size() + 2) << r.out;
  EXPECT_EQ(Strings(lines.begin(), lines.begin() + static_cast<long>(expected.size())), expected);
  EXPECT_EQ(lines[expected.size()].rfind("Backup: sim, em " + backup + " (dumps estimados em ", 0),
            0u)
      << lines[expected.size()];
  EXPECT_EQ(lines.back(), "Há atualização pendente.");

  // Nothing was written: no file (no log, no package, no lock), no row, no report.
  EXPECT_EQ(Snapshot(installation.Path()), before);
  EXPECT_EQ(Snapshot(installation.SettingsHome(), true), settingsBefore);
  EXPECT_EQ(Versao(), (MariaDbServer::Rows{{"1.2.5.0", "0"}}));
  EXPECT_TRUE(MariaDbServer::Query("SHOW TABLES LIKE 'v_1_2_6_0'", databases->Name()).empty());
  EXPECT_FALSE(Requested("update/atualizado"));
  // capicom.dll was listed but never fetched.
  EXPECT_FALSE(Requested("filename=l/c&"));
}

TEST_F(CliPlanTest, NothingToDoAndWhatTheSwitchesChange) {
  // With the database already at the served version, the plan has nothing to do and exits 0.
  MariaDbServer::Execute("UPDATE tbl_versao SET versao = '1.2.7.0'", databases->Name());
  const auto upToDate = Plan({"--no-program"});
  EXPECT_EQ(upToDate.exitCode, 0) << upToDate.out << upToDate.err;
  EXPECT_EQ(Lines(upToDate.out),
            (Strings{"Plano da atualização da conexão Loja (nada foi alterado)",
                     "Versão do banco de dados: 1.2.7.0", "Versão disponível: 1.2.7.0",
                     "Atualizar base de dados: não marcada",
                     "O banco de dados já está na versão disponível",
                     "Arquivos essenciais a baixar: nenhum", "Pacotes a baixar: nenhum",
                     "Backup: não", "Nada a atualizar."}));

  // -ib: no backup; -p: the definitions only, of the database's own version.
  MariaDbServer::Execute("UPDATE tbl_versao SET versao = '1.2.5.0'", databases->Name());
  // "/P" is read as -p, as the expected line shows; the definitions listed are those of the
  // database's own version, 1.2.5.0.
  const auto onlyDefinitions = Plan({"--database", "--no-program", "-ib", "/P"});
  EXPECT_EQ(onlyDefinitions.exitCode, 0) << onlyDefinitions.out << onlyDefinitions.err;
  const Strings lines = Lines(onlyDefinitions.out);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Apenas a personalização (-p): nenhuma versão"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Definições da versão 1.2.5.0:"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Backup: não (-ib)"), lines.end());
}

TEST_F(CliPlanTest, AnInterruptedUpdateAndWhereItWouldGoOn) {
  // Killed after the second statement of the 1.2.6.0 table script: the first one is recorded.
  const auto killed = [&] {
    const testsupport::ScopedEnv failPoint{"ATUALIZADOR_FAIL_POINT", "4"};
    return testsupport::RunProgram({testsupport::CliPath(), "--dir", installation.Path(),
                                    "--profile", "Loja", "--database", "--no-program", "--no-pdv",
                                    "-ib"});
  }();
  ASSERT_EQ(killed.exitCode, -1) << killed.out;
  const auto journal = [&] {
    return MariaDbServer::Query(
        "SELECT versao, fase, feitos, concluida FROM "
        "tbl_atualizacao_diario ORDER BY momento",
        databases->Name());
  };
  const MariaDbServer::Rows left = journal();
  // The journal shows the initial phase done and one table statement recorded, with the list phase
  // not concluded.
  EXPECT_EQ(left, (MariaDbServer::Rows{{"1.2.6.0", "inicial", "1", "1"},
                                       {"1.2.6.0", "lista", "1", "0"}}));

  const auto r = Plan({"--database", "--no-program", "-ib"});
  EXPECT_EQ(r.exitCode, 10) << r.out << r.err;
  const Strings lines = Lines(r.out);
  ASSERT_GE(lines.size(), 5u) << r.out;
  EXPECT_EQ(lines[1], "Versão do banco de dados: 1.2.5.0");
  EXPECT_EQ(lines[3], "Atualizar base de dados: marcada");
  EXPECT_TRUE(
      lines[4].starts_with("Atualização anterior interrompida: versão 1.2.6.0, "
                           "atualização das tabelas, comando 1 de 2, em "))
      << lines[4];
  // The line ends with this computer's name and the statement after which a run would resume.
  EXPECT_TRUE(lines[4].ends_with(" na estação " + dbupdate::GetNomeComputador() +
                                 "; continua após o comando 1"))
      << lines[4];
  // The plan reads the journal and leaves it, and atualizar 1, as they were.
  EXPECT_EQ(journal(), left);
  EXPECT_EQ(Versao(), (MariaDbServer::Rows{{"1.2.5.0", "1"}}));
}

TEST_F(CliPlanTest, FailuresEndThePlanWithStatusOne) {
  const struct {
    const char* what;
    const char* endpoint;
    FakeReply reply;
    const char* error;  // a part of the error line
  } cases[] = {
      {"inactive server", "update/ativo", FakeReply::Json(R"({"ativo":false})"),
       "erro: Servidor de atualização não está ativo"},
      {"no next version", "update/nextversao?versaoatual=1.2.6.0",
       FakeReply::Json(R"({"mensagem":"fora do ar"})", 500),
       "erro: O servidor não informou a versão seguinte a 1.2.6.0"},
      {"a script the server refuses", "update/scriptlist?versao=1.2.7.0",
       FakeReply::Json(R"({"mensagem":"sem lista"})", 503),
       "erro: Falha ao buscar os comandos das tabelas da versão 1.2.7.0: Erro de conexão no "
       "servidor HTTP/1.1 503"},
      {"a looping chain", "update/nextversao?versaoatual=1.2.6.0",
       FakeReply::Json(R"({"versao":"1.2.6.0"})"),
       "erro: O servidor indica de novo a versão 1.2.6.0"},
  };
  // Each case replaces one reply, expects exit 1 with its error on stderr and the version
  // untouched, and ServeChain serves the chain again before the next case.
  for (const auto& c : cases) {
    installation.Reply(c.endpoint, c.reply);
    const auto r = Plan({"--database"});
    EXPECT_EQ(r.exitCode, 1) << c.what << r.out;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(Versao(), (MariaDbServer::Rows{{"1.2.5.0", "0"}})) << c.what;
    ServeChain();
  }
}

}  // namespace
