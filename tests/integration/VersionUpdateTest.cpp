/*
 * Integration tests for dbupdate::VersionUpdate::AtualizaBancoDadosApi, which moves a database
 * from its stored version through server-supplied version passes and then applies the definition
 * pages of the version reached to the control database. A TestInstallation serves fake
 * update-server replies that VersionChain scripts step by step. RecordingUi captures every shown
 * line, so tests compare whole line sequences built from the constants below. Outcomes are read
 * back from tbl_versao (versao, atualizar), from the fake server's request log, and from the
 * refusal and journal tables. InterruptedPassTest reruns an update cut by a stop request to check
 * how it resumes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "MariaDbServer.h"
#include "RecordingUi.h"
#include "TestInstallation.h"
#include "VersionChain.h"
#include "api/UpdateServerClient.h"
#include "config/Config.h"
#include "dbupdate/Readiness.h"
#include "dbupdate/VersionUpdate.h"

namespace {

using testsupport::FakeReply;
using testsupport::MariaDbServer;
using testsupport::ScopedDatabase;
using testsupport::VersionChain;
using Strings = std::vector<std::string>;

const char* const kTables[] = {"menudef",        "formdef",  "editdef",
                               "tabledef",       "fielddef", "reportdefgeral",
                               "reportdefperso", "sqldef",   "viewdef"};
// Expected lines of the definitions stage: a download line and an update count for each table, in
// this order; the 3 menus match the three menudef inserts served by the tests that use it, and
// every other table gets none.
const Strings kTableLines = {"Baixando menus...",
                             "Atualizando 3 menus...",
                             "Baixando janelas...",
                             "Atualizando 0 janelas...",
                             "Baixando componentes...",
                             "Atualizando 0 componentes...",
                             "Baixando tabelas...",
                             "Atualizando 0 tabelas...",
                             "Baixando campos...",
                             "Atualizando 0 campos...",
                             "Baixando relatórios...",
                             "Atualizando 0 relatórios...",
                             "Baixando relatórios personalizados...",
                             "Atualizando 0 relatórios personalizados...",
                             "Baixando comandos...",
                             "Atualizando 0 comandos...",
                             "Baixando visualizações...",
                             "Atualizando 0 visualizações..."};
// The last two lines shown whenever a server reply cannot be read and the update ends.
const Strings kFailure = {"Falha ao conectar no servidor de atualização", "Refaça a atualização"};

// a is taken by value, so the caller's vector is left unchanged and nested calls build an expected
// sequence left to right.
Strings Concat(Strings a, const Strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Lines shown for each version pass: two spacer lines, the target version, then the initial, table
// and final script phases.
Strings PassLines(const std::string& version) {
  return {" ",
          " ",
          "ATUALIZANDO ESTRUTURA DO BANCO DE DADOS PARA A VERSÃO " + version,
          "EXECUTANDO COMANDOS INICIAIS... AGUARDE...",
          "EXECUTANDO ATUALIZACAO TABELAS... AGUARDE...",
          "EXECUTANDO COMANDOS FINAIS... AGUARDE..."};
}

Strings ClosingLines(const std::string& version) {
  return {".", ".", "Atualização da personalização da versão " + version + " concluída", ".", "."};
}

// Opening lines when context.switches.ignoreBackup is set, as this fixture's SetUp does.
const Strings kOpening = {"IGNORANDO O BACKUP ANTES DE ATUALIZAR O BANCO DE DADOS", "",
                          "Atualizando estrutura do banco de dados..."};
const Strings kPersonalizacao = {"Atualizando personalização... AGUARDE...", ".", ".", ".", "."};

// A profile at version 1.2.5.0 whose databases are private to the test, with "-ib".
class VersionUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MariaDbServer::Available()) GTEST_SKIP() << "no MariaDB fixture (scripts/mariadb start)";
    databases.emplace("versoes", ScopedDatabase::Databases::kTwo);
    MariaDbServer::Execute("ALTER DATABASE " + Dados() +
                           " CHARACTER SET latin1 COLLATE latin1_swedish_ci; "
                           "ALTER DATABASE " +
                           Controle() + " CHARACTER SET latin1 COLLATE latin1_swedish_ci");
    testsupport::SeedInstallation(Dados(), "REG-9", "1.2.5.0");
    MariaDbServer::Execute("CREATE TABLE menudef (nome VARCHAR(40))", Controle());
    installation.WriteDatabaseProfile("Loja", Dados(), Controle());
    ASSERT_TRUE(session.InitConfig(installation.Path(), false, ui));
    context.switches.ignoreBackup = true;
    // By default the chain serves no definitions, so a test only sees definition rows it adds
    // itself.
    chain.NoDefinitions();
  }

  const std::string& Dados() const { return databases->Name(); }
  const std::string& Controle() const { return databases->SecondName(); }
  bool Update(const std::string& available = "1.2.7.0") {
    return dbupdate::VersionUpdate(context, connections, api)
        .AtualizaBancoDadosApi("Loja", "REG-9", "1.2.5.0", available);
  }
  MariaDbServer::Rows Version() {
    return MariaDbServer::Query("SELECT versao, atualizar FROM tbl_versao", Dados());
  }
  // Reads the default character set of one schema; at(0) throws if the schema is not listed.
  std::string Charset(const std::string& database) {
    return MariaDbServer::Query(
               "SELECT default_character_set_name FROM "
               "information_schema.schemata WHERE schema_name = '" +
               database + "'")
        .at(0)
        .at(0);
  }
  // Counts served requests whose target begins with /api/V1/ plus prefix; rfind at position 0 is a
  // prefix test, so any query string may follow.
  size_t Requests(const std::string& prefix) {
    size_t count = 0;
    for (const auto& request : installation.Server().Requests()) {
      if (request.target.rfind("/api/V1/" + prefix, 0) == 0) ++count;
    }
    return count;
  }

  testsupport::TestInstallation installation;
  VersionChain chain{installation};
  testsupport::RecordingUi ui;
  session::Session session;
  session::RunContext context{session, ui, installation.Path()};
  dbupdate::DatabaseConnections connections{context};
  // The base address comes from a lambda over installation rather than a fixed string.
  api::UpdateServerClient api{
      session.Log(), [this] { return installation.Server().ApiBase(); }, {}};
  // Emplaced in SetUp, so a skipped test never creates databases.
  std::optional<ScopedDatabase> databases;
};

TEST_F(VersionUpdateTest, TwoPassesThenTheDefinitionsOfTheVersionReached) {
  chain.Step("1.2.5.0", "1.2.6.0");
  chain.Step("1.2.6.0", "1.2.7.0");
  chain.Definitions("REG-9", "1.2.7.0", "menudef",
                    {{"INSERT INTO menudef VALUES ('a')^"},
                     {"INSERT INTO menudef VALUES ('b')^"},
                     {"INSERT INTO menudef VALUES ('c')^"}});
  EXPECT_TRUE(Update());
  EXPECT_EQ(ui.lines, Concat(Concat(Concat(Concat(kOpening, PassLines("1.2.6.0")),
                                           Concat(PassLines("1.2.7.0"), kPersonalizacao)),
                                    kTableLines),
                             ClosingLines("1.2.7.0")));
  EXPECT_EQ(Version(), (MariaDbServer::Rows{{"1.2.7.0", "0"}}));
  // Each pass's scripts left their two rows in the table VersionChain names for its version.
  for (const char* version : {"1.2.6.0", "1.2.7.0"}) {
    EXPECT_EQ(
        MariaDbServer::Query("SELECT COUNT(*) FROM " + VersionChain::TableOf(version), Dados()),
        (MariaDbServer::Rows{{"2"}}));
  }
  // The three pages ran together on the control database; the fourth reply ended the paging.
  EXPECT_EQ(MariaDbServer::Query("SELECT nome FROM menudef ORDER BY nome", Controle()),
            (MariaDbServer::Rows{{"a"}, {"b"}, {"c"}}));
  EXPECT_EQ(Requests("update/scriptcontrole?registro=REG-9&versao=1.2.7.0&tabela=menudef"), 4u);
  // Four menudef requests plus one for each of the other eight definition tables, which served
  // nothing: 12 in all.
  EXPECT_EQ(Requests("update/scriptcontrole"), 4u + 8u);
  // The 1.2.7.0 pass changed the character set of both databases.
  EXPECT_EQ(Charset(Dados()), "utf8mb4");
  EXPECT_EQ(Charset(Controle()), "utf8mb4");
}

TEST_F(VersionUpdateTest, AFirstPassRunsEvenWhenTheDatabaseIsCurrent) {
  chain.Step("1.2.5.0", "1.2.5.1");
  EXPECT_TRUE(Update("1.2.5.0"));
  EXPECT_EQ(Version(), (MariaDbServer::Rows{{"1.2.5.1", "0"}}));
  // Not the 1.2.7.0 pass: no character-set change.
  EXPECT_EQ(Charset(Dados()), "latin1");
}

TEST_F(VersionUpdateTest, PersonalisationOnlySkipsThePasses) {
  context.switches.personalizationOnly = true;
  // atualizar = 1 with no recorded progress makes the run report an interrupted update among its
  // opening lines.
  MariaDbServer::Execute("UPDATE tbl_versao SET atualizar = 1", Dados());
  chain.Next("1.2.5.0", "1.2.6.0");
  chain.Definitions("REG-9", "1.2.5.0", "menudef",
                    {{"INSERT INTO menudef VALUES ('a')^", "INSERT INTO menudef VALUES ('b')^"},
                     {"INSERT INTO menudef VALUES ('c')^"}});
  EXPECT_TRUE(Update());
  // The flag says an update was cut; "-p" leaves its passes alone.
  const Strings opening = {kOpening[0],
                           "Atualização anterior do banco de dados interrompida (atualizar = 1), "
                           "sem andamento registrado",
                           kOpening[1], kOpening[2]};
  EXPECT_EQ(ui.lines,
            Concat(Concat(Concat(opening, {"Atualizando somente a personalização do sistema"}),
                          Concat(kPersonalizacao, kTableLines)),
                   ClosingLines("1.2.5.0")));
  EXPECT_EQ(Version(), (MariaDbServer::Rows{{"1.2.5.0", "0"}}));
  // No initial script was requested, so no pass started.
  EXPECT_EQ(Requests("update/scriptinicial"), 0u);
}

TEST_F(VersionUpdateTest, NoAvailableVersionStopsBeforeAnything) {
  // An empty available version ends the run right after the backup line, returning false with
  // tbl_versao untouched.
  EXPECT_FALSE(Update(""));
  EXPECT_EQ(ui.lines, (Strings{"IGNORANDO O BACKUP ANTES DE ATUALIZAR O BANCO DE DADOS",
                               "Não há atualização disponível no servidor de atualizações",
                               "Entre em contato com o suporte"}));
  EXPECT_EQ(Version(), (MariaDbServer::Rows{{"1.2.5.0", "0"}}));
}

TEST_F(VersionUpdateTest, ARefusedDefinitionPageIsNotAnError) {
  chain.Step("1.2.5.0", "1.2.7.0");
  // The first menudef page answers 500; the stage treats menudef as empty, shows 0 menus and goes
  // on to the next table.
  installation.Reply(
      "update/scriptcontrole?registro=REG-9&versao=1.2.7.0&tabela=menudef&current_page=1",
      FakeReply::Json("{}", 500));
  // Statements served under formdef still run on the control database, so this one fills menudef
  // and is counted as 1 janelas.
  chain.Definitions("REG-9", "1.2.7.0", "formdef", {{"INSERT INTO menudef VALUES ('f')^"}});
  EXPECT_TRUE(Update());
  const Strings expected = {"Baixando menus...", "Atualizando 0 menus...", "Baixando janelas...",
                            "Atualizando 1 janelas..."};
  // std::search looks for these four lines as one contiguous run anywhere in the output.
  const auto at = std::search(ui.lines.begin(), ui.lines.end(), expected.begin(), expected.end());
  EXPECT_NE(at, ui.lines.end());
  EXPECT_EQ(MariaDbServer::Query("SELECT nome FROM menudef", Controle()),
            (MariaDbServer::Rows{{"f"}}));
}

TEST_F(VersionUpdateTest, UnreadableServerRepliesEndTheUpdateWithAtualizarStillSet) {
  const struct {
    const char* what;
    std::function<void(testsupport::TestInstallation&, VersionChain&)> serve;
  } cases[] = {
      {"a definition page without morepages",
       [](auto& installation, auto& chain) {
         chain.Step("1.2.5.0", "1.2.7.0");
         // Every scriptcontrole request gets a data array but no morepages key.
         installation.Reply("update/scriptcontrole", FakeReply::Json(R"({"data":[]})"));
       }},
      {"a table list whose data is not an array",
       [](auto& installation, auto& chain) {
         chain.Step("1.2.5.0", "1.2.7.0");
         installation.Reply("update/scriptlist?versao=1.2.7.0",
                            FakeReply::Json(R"({"data":{"comando":"x"}})"));
       }},
      {"an empty next version", [](auto&, auto& chain) { chain.Next("1.2.5.0", ""); }},
  };
  // Each case gets its own installation and chain so replies set up for one case cannot answer
  // another; the shared version row is reset first.
  for (const auto& c : cases) {
    ui.lines.clear();
    MariaDbServer::Execute("UPDATE tbl_versao SET versao = '1.2.5.0', atualizar = 0", Dados());
    testsupport::TestInstallation local;
    VersionChain localChain{local};
    local.WriteDatabaseProfile("Loja", Dados(), Controle());
    c.serve(local, localChain);
    // This client talks to the case's own installation rather than the fixture's.
    api::UpdateServerClient localApi{session.Log(), [&] { return local.Server().ApiBase(); }, {}};
    EXPECT_FALSE(dbupdate::VersionUpdate(context, connections, localApi)
                     .AtualizaBancoDadosApi("Loja", "REG-9", "1.2.5.0", "1.2.7.0"))
        << c.what;
    // Guards the two-line range taken from the end of the output below.
    ASSERT_GE(ui.lines.size(), 2u) << c.what;
    EXPECT_EQ(Strings(ui.lines.end() - 2, ui.lines.end()), kFailure) << c.what;
  }
}

TEST_F(VersionUpdateTest, AtualizarStaysSetWhenAPassEndsTheUpdate) {
  chain.Step("1.2.5.0", "1.2.7.0");
  installation.Reply("update/scriptfinal?versao=1.2.7.0", FakeReply::Json("not json"));
  EXPECT_FALSE(Update());
  EXPECT_EQ(Strings(ui.lines.end() - 2, ui.lines.end()), kFailure);
  EXPECT_EQ(Version(), (MariaDbServer::Rows{{"1.2.5.0", "1"}}));
}

TEST_F(VersionUpdateTest, APassThatDoesNotMoveTheVersionStopsTheUpdate) {
  // The server names 1.2.6.0 next, but its scripts never record it.
  chain.Next("1.2.5.0", "1.2.6.0");
  EXPECT_FALSE(Update());
  // The run stops after a single pass, with one initial script request, and its last line says the
  // update was interrupted.
  EXPECT_EQ(Requests("update/scriptinicial"), 1u);
  EXPECT_EQ(ui.lines.back(),
            "Atualização do banco de dados interrompida. Entre em contato com o suporte.");
  EXPECT_EQ(Version(), (MariaDbServer::Rows{{"1.2.5.0", "1"}}));
}

TEST_F(VersionUpdateTest, AFailingDefinitionScriptSkipsTheRemainingTables) {
  chain.Step("1.2.5.0", "1.2.7.0");
  // KILL CONNECTION_ID() ends the session running the menudef page; the remaining tables are
  // skipped, yet the update still returns true at 1.2.7.0.
  chain.Definitions("REG-9", "1.2.7.0", "menudef", {{"KILL CONNECTION_ID()^"}});
  chain.Definitions("REG-9", "1.2.7.0", "formdef", {{"INSERT INTO menudef VALUES ('f')^"}});
  EXPECT_TRUE(Update());
  EXPECT_EQ(std::count(ui.lines.begin(), ui.lines.end(), "Baixando janelas..."), 0);
  // ClosingLines ends with two dots, so size() - 3 is its completion line.
  EXPECT_EQ(ui.lines[ui.lines.size() - 3],
            "Atualização da personalização da versão 1.2.7.0 concluída");
  EXPECT_EQ(Version(), (MariaDbServer::Rows{{"1.2.7.0", "0"}}));
}

TEST_F(VersionUpdateTest, ALargeDefinitionPage) {
  chain.Step("1.2.5.0", "1.2.7.0");
  // Each statement carries a 10 MiB literal, so one page of over 20 MiB must pass through reply
  // parsing and execution intact.
  const std::string big(10 * 1024 * 1024, 'm');
  chain.Definitions("REG-9", "1.2.7.0", "menudef",
                    {{"INSERT INTO menudef SELECT LEFT('" + big + "', 3)^",
                      "INSERT INTO menudef SELECT RIGHT('" + big + "', 2)^"}});
  EXPECT_TRUE(Update());
  // LEFT 3 gives mmm and RIGHT 2 gives mm; ORDER BY sorts the shorter string first.
  EXPECT_EQ(MariaDbServer::Query("SELECT nome FROM menudef ORDER BY nome", Controle()),
            (MariaDbServer::Rows{{"mm"}, {"mmm"}}));
}

}  // namespace

namespace {

// The update of 1.2.7.0, stopped by the operator once its initial script is done, whose table
// script the server changes or not before the next run.
class InterruptedPassTest : public VersionUpdateTest {
 protected:
  void SetUp() override {
    VersionUpdateTest::SetUp();
    // GTEST_SKIP in the base SetUp only returns from that function, so the skip must be checked
    // again before touching the server.
    if (IsSkipped()) return;
    chain.Step("1.2.5.0", "1.2.7.0");
    // Not idempotent: run twice, it would fail and leave two rows.
    installation.Reply(
        "update/scriptinicial?versao=1.2.7.0",
        FakeReply::Json(
            R"({"data":[{"comando":"CREATE TABLE v_1_2_7_0 (n INT)^INSERT INTO v_1_2_7_0 VALUES (0)^"}],"morepages":false})"));
    // The table script's reply requests a stop before it is delivered, so the run halts with the
    // initial script done and none of the table script run.
    FakeReply list = FakeReply::Json(
        R"({"data":[{"comando":"INSERT INTO v_1_2_7_0 VALUES (1)^"},{"comando":"INSERT INTO v_1_2_7_0 VALUES (2)^"}],"morepages":false})");
    list.before = [this] { context.Stop().Request(); };
    installation.Reply("update/scriptlist?versao=1.2.7.0", list);
    EXPECT_FALSE(Update());
    EXPECT_EQ(Version(), (MariaDbServer::Rows{{"1.2.5.0", "1"}}));
    context.Stop().Reset();
    ui.lines.clear();
  }
  MariaDbServer::Rows Rows() {
    return MariaDbServer::Query("SELECT n FROM v_1_2_7_0 ORDER BY n", Dados());
  }
  bool HasLine(const std::string& line) {
    return std::find(ui.lines.begin(), ui.lines.end(), line) != ui.lines.end();
  }
};

TEST_F(InterruptedPassTest, TheNextRunSaysWhereItStoppedAndGoesOnFromThere) {
  // The same two statements are served again, now without the stop hook.
  installation.Reply(
      "update/scriptlist?versao=1.2.7.0",
      FakeReply::Json(
          R"({"data":[{"comando":"INSERT INTO v_1_2_7_0 VALUES (1)^"},{"comando":"INSERT INTO v_1_2_7_0 VALUES (2)^"}],"morepages":false})"));
  EXPECT_TRUE(Update());
  ASSERT_GE(ui.lines.size(), 2u);
  // The second shown line, after the backup line, reports the version, phase, command 0 of 2 and
  // the station; only its fixed start and end are matched.
  const std::string& said = ui.lines.at(1);
  EXPECT_TRUE(
      said.starts_with("Atualização anterior interrompida: versão 1.2.7.0, atualização "
                       "das tabelas, comando 0 de 2, em "))
      << said;
  EXPECT_TRUE(said.ends_with(" na estação " + dbupdate::GetNomeComputador() +
                             "; continua no primeiro comando"))
      << said;
  // The initial script ran once: its table made once, its row there once.
  EXPECT_EQ(Rows(), (MariaDbServer::Rows{{"0"}, {"1"}, {"2"}}));
  // Requests include the cut run in SetUp, so a count of 1 means the rerun did not ask for the
  // initial script again.
  EXPECT_EQ(Requests("update/scriptinicial"), 1u);
  // No statement was refused during the resumed run.
  EXPECT_EQ(MariaDbServer::Query("SELECT COUNT(*) FROM tbl_atualizacao_recusa", Dados()),
            (MariaDbServer::Rows{{"0"}}));
  EXPECT_EQ(Version(), (MariaDbServer::Rows{{"1.2.7.0", "0"}}));
  // A complete update leaves no journal behind.
  EXPECT_EQ(MariaDbServer::Query("SELECT COUNT(*) FROM tbl_atualizacao_diario", Dados()),
            (MariaDbServer::Rows{{"0"}}));
}

TEST_F(InterruptedPassTest, AScriptChangedOnTheServerStopsTheRunBeforeItChangesAnything) {
  installation.Reply(
      "update/scriptlist?versao=1.2.7.0",
      FakeReply::Json(
          R"({"data":[{"comando":"INSERT INTO v_1_2_7_0 VALUES (7)^"}],"morepages":false})"));
  // A table script different from the one the cut run received stops the run before anything
  // executes: only row 0 exists and the version is unchanged.
  EXPECT_FALSE(Update());
  EXPECT_TRUE(
      HasLine("O script de atualização das tabelas da versão 1.2.7.0 mudou no servidor "
              "desde a atualização interrompida; nada foi alterado. Entre em contato com "
              "o suporte."))
      << testing::PrintToString(ui.lines);
  EXPECT_EQ(Rows(), (MariaDbServer::Rows{{"0"}}));
  EXPECT_EQ(Version(), (MariaDbServer::Rows{{"1.2.5.0", "1"}}));
}

TEST_F(VersionUpdateTest, ADatabaseLeftAtTheNewestVersionWithAtualizarSetIsCompleted) {
  const struct {
    const char* what;
    const char* next;
  } cases[] = {
      {"the server names no version after the newest", ""},
      {"the server names the newest itself", "1.2.7.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui.lines.clear();
    MariaDbServer::Execute("UPDATE tbl_versao SET versao = '1.2.7.0', atualizar = 1", Dados());
    MariaDbServer::Execute("DELETE FROM menudef", Controle());
    chain.Step("1.2.7.0", c.next);
    chain.Definitions("REG-9", "1.2.7.0", "menudef", {{"INSERT INTO menudef VALUES ('m')^"}});
    // Stored and available versions are both 1.2.7.0.
    EXPECT_TRUE(dbupdate::VersionUpdate(context, connections, api)
                    .AtualizaBancoDadosApi("Loja", "REG-9", "1.2.7.0", "1.2.7.0"));
    ASSERT_GE(ui.lines.size(), 2u);
    EXPECT_EQ(ui.lines.at(1),
              "Atualização anterior do banco de dados interrompida (atualizar = 1), sem "
              "andamento registrado");
    // Requests accumulate across both cases, so 0 here means neither case ran any pass.
    EXPECT_EQ(Requests("update/scriptinicial"), 0u);
    EXPECT_EQ(MariaDbServer::Query("SELECT nome FROM menudef", Controle()),
              (MariaDbServer::Rows{{"m"}}));
    EXPECT_EQ(Version(), (MariaDbServer::Rows{{"1.2.7.0", "0"}}));
  }
}

TEST_F(VersionUpdateTest, RefusedStatementsAreKeptWithTheServersError) {
  chain.Step("1.2.5.0", "1.2.7.0");
  installation.Reply(
      "update/scriptinicial?versao=1.2.7.0",
      FakeReply::Json(
          R"({"data":[{"comando":"CREATE TABLE v_1_2_7_0 (n INT)^INSERT INTO nao_existe VALUES (1)^"}],"morepages":false})"));
  EXPECT_TRUE(Update());
  // The second statement of the initial script hits a missing table; it is kept as refused with
  // phase inicial, command 2 counted from 1, and the update still succeeds. CONVERT gives the
  // comparisons a known character set, and LIKE yields 1 when the stored error names nao_existe.
  EXPECT_EQ(
      MariaDbServer::Query("SELECT versao, fase, comando, CONVERT(texto USING utf8mb4), "
                           "CONVERT(erro USING utf8mb4) LIKE '%nao_existe%' FROM "
                           "tbl_atualizacao_recusa",
                           Dados()),
      (MariaDbServer::Rows{{"1.2.7.0", "inicial", "2", "INSERT INTO nao_existe VALUES (1)", "1"}}));
  // Nothing is shown for them.
  EXPECT_EQ(std::count_if(ui.lines.begin(), ui.lines.end(),
                          [](const std::string& line) {
                            return line.find("nao_existe") != std::string::npos;
                          }),
            0);
}

TEST_F(VersionUpdateTest, AFailedScriptRequestIsShownWhenTheVersionDoesNotMove) {
  const struct {
    const char* what;
    FakeReply reply;
    const char* reason;
  } cases[] = {
      {"a refusal", FakeReply::Json("{}", 403),
       "Erro de conexão no servidor\r\nHTTP/1.1 403 Forbidden"},
      {"a server error", FakeReply::Json("{}", 500),
       "Erro de conexão no servidor\r\nHTTP/1.1 500 Internal Server Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui.lines.clear();
    // The version row is reset in each case so the status reply is the only difference between
    // cases.
    MariaDbServer::Execute("UPDATE tbl_versao SET versao = '1.2.5.0', atualizar = 0", Dados());
    chain.Next("1.2.5.0", "1.2.6.0");
    installation.Reply("update/scriptinicial?versao=1.2.6.0", c.reply);
    EXPECT_FALSE(Update());
    ASSERT_GE(ui.lines.size(), 3u);
    EXPECT_EQ(Strings(ui.lines.end() - 3, ui.lines.end()),
              (Strings{"A versão do banco de dados continua 1.2.5.0 após a atualização para a "
                       "versão 1.2.6.0.",
                       c.reason,
                       "Atualização do banco de dados interrompida. Entre em contato com o "
                       "suporte."}));
  }
}

}  // namespace
