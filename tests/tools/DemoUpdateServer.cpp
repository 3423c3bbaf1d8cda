// A local update server for the demo installation: it serves the start-up files and answers
// like the vendor's server for an installation at version 1.2.5.0: two version passes up to
// 1.2.7.0 with their scripts, the definitions of the menus, the ERP program's package and the
// NFe schemas. It prints its port and runs until it is ended.
#include <csignal>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "FakeUpdateServer.h"
#include "ZipBuilder.h"
#include "session/Version.h"

namespace {

using testsupport::FakeReply;

// Written only by RequestStop and polled by main's loop. A handler may safely write a volatile
// sig_atomic_t, which is why the flag has this type.
volatile std::sig_atomic_t stopRequested = 0;

// This handler is installed for SIGTERM and SIGINT and only sets the flag. main notices the flag
// within one 100 ms sleep and returns.
void RequestStop(int) {
  stopRequested = 1;
}

FakeReply File(const std::string& bytes) {
  FakeReply reply;
  reply.body = bytes;
  reply.contentType = "application/octet-stream";
  return reply;
}

// Builds the paged script reply {"data":[{"comando":...}],"morepages":...}. For example,
// Commands({"A^"}, true) gives one command and morepages true. An empty list gives an empty data
// array.
FakeReply Commands(const std::vector<std::string>& comandos, bool morePages = false) {
  nlohmann::json reply;
  reply["data"] = nlohmann::json::array();
  for (const std::string& comando : comandos)
    reply["data"].push_back({{"comando", comando}});
  reply["morepages"] = morePages;
  return FakeReply::Json(reply.dump());
}

// Each pair becomes a ZIP entry with ZipBuilder's defaults, so the data are deflated with method 8
// and the CRC and sizes are taken from the data.
FakeReply Package(const std::vector<std::pair<std::string, std::string>>& files) {
  testsupport::ZipBuilder zip;
  for (const auto& [name, data] : files)
    zip.Add({.name = name, .data = data});
  return File(zip.Build());
}

// Registers the four replies for one version pass. The first answers which version follows
// current; then come next's initial script, which creates table, its list script, which inserts
// two rows, and its final script, which sets tbl_versao to next.
void ServeVersion(testsupport::FakeUpdateServer& server, const std::string& current,
                  const std::string& next, const std::string& table) {
  const std::string api = "/api/V1/update/";
  server.Reply(api + "nextversao?versaoatual=" + current,
               FakeReply::Json(nlohmann::json{{"versao", next}}.dump()));
  server.Reply(api + "scriptinicial?versao=" + next,
               Commands({"CREATE TABLE IF NOT EXISTS " + table +
                         " (codigo INT PRIMARY KEY, descricao VARCHAR(60))^"}));
  server.Reply(api + "scriptlist?versao=" + next,
               Commands({"INSERT INTO " + table + " VALUES (1, 'Atualização " + next + "')^",
                         "INSERT INTO " + table + " VALUES (2, 'Ação de teste')^"}));
  server.Reply(api + "scriptfinal?versao=" + next,
               Commands({"UPDATE tbl_versao SET versao = '" + next + "'^"}));
}

}  // namespace

int main() {
  testsupport::FakeUpdateServer server;
  server.Reply("/desktop/libeay32.dll", File("demo libeay32"));
  server.Reply("/desktop/ssleay32.dll", File("demo ssleay32"));
  // The version is taken from session::kVersaoAtualizador, so it always equals the one this build
  // carries.
  server.Reply("/api/V1/versaoatualizador", FakeReply::Json(std::string(R"({"versao":")") +
                                                            session::kVersaoAtualizador + "\"}"));
  server.Reply("/api/V1/update/ativo", FakeReply::Json(R"({"ativo":true})"));
  // The maximum matches the end of the second version pass below.
  server.Reply("/api/V1/update/maxversao", FakeReply::Json(R"({"versao":"1.2.7.0"})"));
  server.Reply("/api/V1/update/atualizado", FakeReply::Json("{}"));
  // file_size 13 is the length of the body "demo libeay32" served earlier (4 + 1 + 8 bytes).
  server.Reply(
      "/api/V1/list",
      FakeReply::Json(R"([{"name":"libeay32.dll","path":"libs/libeay32.dll","file_size":13}])"));

  ServeVersion(server, "1.2.5.0", "1.2.6.0", "tbl_novidade_126");
  ServeVersion(server, "1.2.6.0", "1.2.7.0", "tbl_novidade_127");
  // Definitions of the version reached: the menus in two pages, nothing for the other tables.
  server.Reply("/api/V1/update/scriptcontrole", Commands({}));
  const std::string menus =
      "/api/V1/update/"
      "scriptcontrole?registro=DEMO-0001&versao=1.2.7.0&tabela=menudef&current_page=";
  server.Reply(menus + "1", Commands({"INSERT INTO menudef VALUES ('Cadastros')^"}, true));
  server.Reply(menus + "2", Commands({"INSERT INTO menudef VALUES ('Vendas')^"}, true));

  const std::string download =
      "/api/V1/download?registro=7B1D5C2E-94A3-4F6B-8E21-C0D4A9F3B712&filename=";
  // As written, the package routes include the "&" after the file name.
  server.Reply(download + "versao/1.2.7.0/Quorvel.zip&",
               Package({{"Quorvel.exe", "Quorvel 1.2.7.0 (demonstração)\n"},
                        {"leiame.txt", "Versão 1.2.7.0\n"}}));
  server.Reply(
      download + "schemas/nfe.zip&",
      Package({{"nfe_v4.00.xsd", "<xs:schema/>\n"}, {"tiposBasico_v4.00.xsd", "<xs:schema/>\n"}}));

  std::signal(SIGTERM, RequestStop);
  std::signal(SIGINT, RequestStop);
  // The port is printed only after every route is registered, and std::endl flushes it. A process
  // reading the output can therefore send requests as soon as the number appears.
  std::cout << server.Port() << std::endl;
  while (!stopRequested)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}
