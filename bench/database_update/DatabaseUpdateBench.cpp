// The database update against the mariadb command-line client: an update from 1.2.0.0 through
// 30 versions of 2,000 statements each, plus nine definition tables of three pages, served by a
// local update server with no page pause; then the same scripts run by the client, one client
// run per script as the update opens one connection per script. Prints the wall times, their
// ratio and both end states, which must match.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "BenchDatabase.h"
#include "RecordingUi.h"
#include "ScopedEnv.h"
#include "TestInstallation.h"
#include "api/UpdateServerClient.h"
#include "config/Config.h"
#include "dbupdate/VersionUpdate.h"

namespace {

constexpr int kVersions = 30;
constexpr int kStatementsPerVersion = 2000;
constexpr int kPages = 3;
constexpr int kItemsPerPage = 100;
// Nine definition tables, each served in kPages pages of kItemsPerPage items and loaded into
// definicoes of the control database.
const char* const kTables[] = {"menudef",        "formdef",  "editdef",
                               "tabledef",       "fielddef", "reportdefgeral",
                               "reportdefperso", "sqldef",   "viewdef"};

std::string Version(int i) {
  return "1.2.0." + std::to_string(i);
}

// Builds a server reply whose data array holds one object per statement under the key comando,
// with morepages telling whether another page follows: {"DO 1^"} with false dumps to
// {"data":[{"comando":"DO 1^"}],"morepages":false}.
std::string Data(const std::vector<std::string>& comandos, bool morePages) {
  nlohmann::json reply;
  reply["data"] = nlohmann::json::array();
  for (const std::string& comando : comandos)
    reply["data"].push_back({{"comando", comando}});
  reply["morepages"] = morePages;
  return reply.dump();
}

// Ids stay unique across versions: version 3 uses 6000 to 7999. Each fourth statement (i % 4 == 3)
// updates the row inserted just before it, so in version 1 statement 3 updates id 2002 right after
// its insert; each version gives 1,500 inserts and 500 updates.
std::vector<std::string> TableStatements(int version) {
  std::vector<std::string> statements;
  for (int i = 0; i < kStatementsPerVersion; ++i) {
    const int id = version * kStatementsPerVersion + i;
    if (i % 4 == 3) {
      statements.push_back("UPDATE dados SET v = v + 1 WHERE id = " + std::to_string(id - 1));
    } else {
      statements.push_back("INSERT INTO dados (id, v, s) VALUES (" + std::to_string(id) + ", " +
                           std::to_string(i) + ", 'versão " + Version(version) + "')");
    }
  }
  return statements;
}

// Items are numbered page * 100 + i, so page 1 holds 100 to 199 and page 3 holds 300 to 399; each
// carries the trailing ^ that every served statement carries here.
std::vector<std::string> PageItems(const std::string& table, int page) {
  std::vector<std::string> items;
  for (int i = 0; i < kItemsPerPage; ++i) {
    items.push_back("INSERT INTO definicoes (tabela, item) VALUES ('" + table + "', " +
                    std::to_string(page * kItemsPerPage + i) + ")^");
  }
  return items;
}

void Serve(testsupport::TestInstallation& installation) {
  using testsupport::FakeReply;
  for (int v = 1; v <= kVersions; ++v) {
    const std::string version = Version(v);
    installation.Reply("update/nextversao?versaoatual=" + Version(v - 1),
                       FakeReply::Json(nlohmann::json{{"versao", version}}.dump()));
    installation.Reply("update/scriptinicial?versao=" + version,
                       FakeReply::Json(Data({"DO 1^"}, false)));
    std::vector<std::string> list;
    for (const std::string& statement : TableStatements(v))
      list.push_back(statement + "^");
    installation.Reply("update/scriptlist?versao=" + version, FakeReply::Json(Data(list, false)));
    installation.Reply(
        "update/scriptfinal?versao=" + version,
        FakeReply::Json(Data({"UPDATE tbl_versao SET versao = '" + version + "'^"}, false)));
  }
  for (const char* table : kTables) {
    // Pages 1 to 3 carry items with morepages true; page 4 is an empty list with morepages false,
    // so four requests per table are answered.
    for (int page = 1; page <= kPages + 1; ++page) {
      installation.Reply(
          "update/scriptcontrole?registro=BENCH&versao=" + Version(kVersions) + "&tabela=" + table +
              "&current_page=" + std::to_string(page),
          FakeReply::Json(page <= kPages ? Data(PageItems(table, page), true) : Data({}, false)));
    }
  }
}

void Prepare(const std::string& dados, const std::string& controle) {
  db::Connection server;
  // Connects with no database selected, since the databases being dropped and created may not
  // exist yet.
  bench::ConnectOrDie(server, bench::ServerSettings());
  for (const std::string& name : {dados, controle}) {
    bench::ExecuteOrDie(server, "DROP DATABASE IF EXISTS " + name);
    bench::ExecuteOrDie(server, "CREATE DATABASE " + name + " CHARACTER SET utf8mb4");
  }
  db::Connection data;
  bench::ConnectOrDie(data, bench::ServerSettings(dados));
  bench::ExecuteOrDie(data, "CREATE TABLE tbl_registro (codigo VARCHAR(40))");
  bench::ExecuteOrDie(data, "INSERT INTO tbl_registro VALUES ('BENCH')");
  bench::ExecuteOrDie(data, "CREATE TABLE tbl_versao (versao VARCHAR(20), atualizar INT)");
  bench::ExecuteOrDie(data, "INSERT INTO tbl_versao VALUES ('1.2.0.0', 0)");
  bench::ExecuteOrDie(data, "CREATE TABLE dados (id INT PRIMARY KEY, v INT, s VARCHAR(40))");
  db::Connection control;
  bench::ConnectOrDie(control, bench::ServerSettings(controle));
  bench::ExecuteOrDie(control, "CREATE TABLE definicoes (tabela VARCHAR(20), item INT)");
}

std::string EndState(const std::string& dados, const std::string& controle) {
  db::Connection data;
  bench::ConnectOrDie(data, bench::ServerSettings(dados));
  db::ResultSet rows;
  data.Query(
      "SELECT (SELECT COUNT(*) FROM dados) AS n, (SELECT SUM(v) FROM dados) AS s, "
      "(SELECT versao FROM tbl_versao) AS versao, (SELECT atualizar FROM tbl_versao) AS a",
      rows);
  db::Connection control;
  bench::ConnectOrDie(control, bench::ServerSettings(controle));
  db::ResultSet definitions;
  control.Query("SELECT COUNT(*) AS n FROM definicoes", definitions);
  return rows.Value(0, "n").value_or("") + "/" + rows.Value(0, "s").value_or("") + "/" +
         rows.Value(0, "versao").value_or("") + "/" + rows.Value(0, "a").value_or("") + "/" +
         definitions.Value(0, "n").value_or("");
}

// One client run per script, as the update runs them.
double ClientRun(const std::string& dados, const std::string& controle) {
  std::vector<std::pair<std::string, std::string>> scripts;  // database, text
  const auto add = [&](const std::string& database, const std::string& text) {
    scripts.emplace_back(database, text);
  };
  // Each step below is a separate script, and so a separate client run, in the same order for
  // every version: mark the update, lock, turn off foreign key checks, initial script, list,
  // version stamp, unlock, checks back on.
  for (int v = 1; v <= kVersions; ++v) {
    add(dados, "UPDATE tbl_versao SET atualizar = 1;");
    add(dados, "FLUSH TABLES WITH READ LOCK;");
    add(dados, "SET FOREIGN_KEY_CHECKS = 0;");
    add(dados, "DO 1;");
    std::string list;
    for (const std::string& statement : TableStatements(v))
      list += statement + ";\n";
    add(dados, list);
    add(dados, "UPDATE tbl_versao SET versao = '" + Version(v) + "';");
    add(dados, "UNLOCK TABLES;");
    add(dados, "SET FOREIGN_KEY_CHECKS = 1;");
  }
  for (const char* table : kTables) {
    std::string items;
    for (int page = 1; page <= kPages; ++page) {
      for (const std::string& item : PageItems(table, page))
        items += item.substr(0, item.size() - 1) + ";\n";
    }
    // One script per table holds all three pages: 300 inserts into the control database.
    add(controle, items);
  }
  add(dados, "UPDATE tbl_versao SET atualizar = 0;");

  // All scripts reuse one fixed file, rewritten before each run; only the client runs are timed,
  // not the writing.
  const std::string path = "/tmp/bench-update-script.sql";
  double seconds = 0;
  for (const auto& [database, text] : scripts) {
    {
      std::ofstream out(path, std::ios::trunc);
      out << text;
    }
    const auto start = std::chrono::steady_clock::now();
    // The exit status is ignored: --force keeps the client past errors, and agreement is judged by
    // the end states instead.
    bench::RunClientScript(database, path);
    seconds += bench::SecondsSince(start);
  }
  std::remove(path.c_str());
  return seconds;
}

}  // namespace

int main() {
  testsupport::TestInstallation installation;
  // The page pause is 0 so the update's paging does not wait between pages.
  testsupport::ScopedEnv noPause{"ATUALIZADOR_PAGE_PAUSE_MS", "0"};
  Serve(installation);
  const db::ConnectionSettings server = bench::ServerSettings();
  // The ini points the update at the same server with the a databases as data and control aliases;
  // the b pair is left for the client run.
  installation.WriteIni("[Loja]\r\nServidor=" + server.host +
                        "\r\nPorta=" + std::to_string(server.port) +
                        "\r\nAlias=bench_update_a\r\nControleAlias=bench_control_a\r\n");
  Prepare("bench_update_a", "bench_control_a");
  Prepare("bench_update_b", "bench_control_b");

  testsupport::RecordingUi ui;
  session::Session session;
  session::RunContext context{session, ui, installation.Path()};
  context.switches.ignoreBackup = true;
  if (!session.InitConfig(installation.Path(), false, ui)) return 1;
  dbupdate::DatabaseConnections connections{context};
  api::UpdateServerClient api{session.Log(), [&] { return installation.Server().ApiBase(); }, {}};
  const auto start = std::chrono::steady_clock::now();
  const bool done = dbupdate::VersionUpdate(context, connections, api)
                        .AtualizaBancoDadosApi("Loja", "BENCH", "1.2.0.0", Version(kVersions));
  const double updateSeconds = bench::SecondsSince(start);

  // The client replay uses the b databases, which Prepare left in the same fresh state as the a
  // pair.
  const double clientSeconds = ClientRun("bench_update_b", "bench_control_b");
  const std::string updateState = EndState("bench_update_a", "bench_control_a");
  const std::string clientState = EndState("bench_update_b", "bench_control_b");
  std::cout << "versions:            " << kVersions << " x " << kStatementsPerVersion
            << " statements, 9 tables x " << kPages << " pages\n"
            << "update (ours):       " << updateSeconds << " s" << (done ? "" : " (FAILED)") << '\n'
            << "mariadb client:      " << clientSeconds << " s\n"
            << "ratio update/client: " << updateSeconds / clientSeconds << '\n'
            << "end state update:    " << updateState << '\n'
            << "end state client:    " << clientState << '\n';
  // The databases are dropped before the verdict, so they are removed whether or not the states
  // match.
  db::Connection cleanup;
  bench::ConnectOrDie(cleanup, server);
  for (const char* name :
       {"bench_update_a", "bench_control_a", "bench_update_b", "bench_control_b"}) {
    bench::ExecuteOrDie(cleanup, std::string("DROP DATABASE ") + name);
  }
  // A failed update fails the benchmark even when the end states happen to match.
  if (!done || updateState != clientState) {
    std::cout << "END STATES DIFFER OR THE UPDATE FAILED\n";
    return 1;
  }
  return 0;
}
