#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "FakeUpdateServer.h"
#include "ScopedEnv.h"
#include "api/JsonReply.h"
#include "api/UpdateServerClient.h"
#include "log/Logs.h"

namespace {

using testsupport::FakeReply;
using testsupport::FakeUpdateServer;

constexpr const char* kBase = "/api/V1/";

class ApiQuorvelTest : public ::testing::Test {
 protected:
  explicit ApiQuorvelTest(api::HttpSettings settings = {})
      : api(
            log, [this] { return server.ApiBase(); }, settings) {}

  void Reply(const std::string& endpoint, FakeReply reply) {
    server.Reply(kBase + endpoint, std::move(reply));
  }
  std::string LastTarget() const { return server.Requests().back().target; }

  testsupport::ScopedEnv noPause{"ATUALIZADOR_PAGE_PAUSE_MS", "0"};
  FakeUpdateServer server;
  logging::Logs log;
  api::UpdateServerClient api;
};

TEST_F(ApiQuorvelTest, EveryOperationSendsItsPathAndQueryKeysInOrder) {
  api::MemorySink sink;
  nlohmann::json rows;
  const struct {
    std::function<void()> call;
    std::string target;
  } cases[] = {
      {[&] { api.UpdateActive(); }, "update/ativo"},
      {[&] { api.maxVersao(); }, "update/maxversao"},
      {[&] { api.nextVersao(" 1.2.7.0"); }, "update/nextversao?versaoatual=%201.2.7.0"},
      {[&] { api.scriptInicial("1.2.7.0"); }, "update/scriptinicial?versao=1.2.7.0"},
      {[&] { api.scriptList("1.2.7.0"); }, "update/scriptlist?versao=1.2.7.0"},
      {[&] { api.scriptFinal("1.2.7.0"); }, "update/scriptfinal?versao=1.2.7.0"},
      {[&] { api.scriptControle("R 1", "1.2.7.0", "menudef", 2); },
       "update/scriptcontrole?registro=R%201&versao=1.2.7.0&tabela=menudef&current_page=2"},
      {[&] { api.DownloadControle("R1", "1.2.7.0", "viewdef", 1, rows); },
       "update/scriptcontrole?registro=R1&versao=1.2.7.0&tabela=viewdef&current_page=1"},
      {[&] { api.Atualizado(" R1 ", " 1.2.7.0\t"); },
       "update/atualizado?registro=R1&versao=1.2.7.0"},
      {[&] { api.VersaoAtualizador(); }, "versaoatualizador"},
      {[&] { api.List("64"); }, "list?tipo=64"},
      {[&] { api.Download("schemas/nfe.zip", sink); },
       "download?registro=7B1D5C2E-94A3-4F6B-8E21-C0D4A9F3B712&filename=schemas/nfe.zip&"},
      {[&] { api.Download("versao/1.2.7.0/a b+c%.zip", sink); },
       "download?registro=7B1D5C2E-94A3-4F6B-8E21-C0D4A9F3B712&filename=versao/1.2.7.0/"
       "a%20b+c%25.zip&"},
  };
  for (const auto& c : cases) {
    c.call();  // every path answers 404 here
    EXPECT_EQ(LastTarget(), kBase + c.target);
    EXPECT_EQ(api.LastCode(), 404) << c.target;
  }
  const auto headers = server.Requests().front().headers;
  EXPECT_EQ(headers.at("Content-Type"), "application/json");
  EXPECT_EQ(headers.at("Content-Encoding"), "utf-8");
  EXPECT_EQ(headers.at("Authorization"), "Basic Og==");
}

TEST_F(ApiQuorvelTest, OneConnectionServesTheRequestsInTurn) {
  Reply("update/ativo", FakeReply::Json(R"({"ativo":true})"));
  EXPECT_TRUE(api.UpdateActive());
  EXPECT_TRUE(api.UpdateActive());
  EXPECT_EQ(api.maxVersao(), "");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].remotePort, requests[1].remotePort);
  EXPECT_EQ(requests[1].remotePort, requests[2].remotePort);
}

TEST_F(ApiQuorvelTest, MissingArgumentsSendNothing) {
  Reply("update/maxversao", FakeReply::Json(R"({"versao":"1.2.7.0"})", 201));
  api.maxVersao();
  ASSERT_EQ(api.LastCode(), 201);
  const size_t sent = server.Requests().size();

  EXPECT_EQ(api.nextVersao(" \t"), "");
  EXPECT_EQ(api.LastMessage(), "Informe a versão atual");
  EXPECT_EQ(api.scriptInicial(""), "");
  EXPECT_EQ(api.scriptFinal("  "), "");
  EXPECT_EQ(api.LastMessage(), "Informe a versão atual");
  EXPECT_TRUE(api.scriptList("").empty());
  EXPECT_FALSE(api.Atualizado("R1", " "));
  EXPECT_EQ(api.LastMessage(), "Informe a registro/versão atual");
  EXPECT_EQ(api.LastCode(), 201);
  EXPECT_EQ(server.Requests().size(), sent);

  api::MemorySink sink;
  api.Download(" ", sink);
  EXPECT_EQ(api.LastCode(), 404);
  EXPECT_EQ(api.LastMessage(), "Arquivo não informado");
  EXPECT_EQ(server.Requests().size(), sent);
}

TEST_F(ApiQuorvelTest, FailingStatusGivesTheStatusLine) {
  EXPECT_EQ(api.maxVersao(), "");
  EXPECT_EQ(api.LastCode(), 404);
  EXPECT_EQ(api.LastMessage(), "Erro de conexão no servidor\r\nHTTP/1.1 404 Not Found");

  // The body of a failing status is not read, "mensagem" or not.
  Reply("update/ativo", FakeReply::Json(R"({"mensagem":"manutenção"})", 503));
  EXPECT_FALSE(api.UpdateActive());
  EXPECT_EQ(api.LastCode(), 503);
  EXPECT_EQ(api.LastMessage(), "Erro de conexão no servidor\r\nHTTP/1.1 503 Service Unavailable");

  // A success other than 200 gives the server's own message.
  Reply("update/ativo", FakeReply::Json(R"({"mensagem":"Aguarde"})", 202));
  EXPECT_FALSE(api.UpdateActive());
  EXPECT_EQ(api.LastCode(), 202);
  EXPECT_EQ(api.LastMessage(), "Aguarde");

  Reply("versaoatualizador", FakeReply::Json("{}", 500));
  EXPECT_EQ(api.VersaoAtualizador(), "");
  EXPECT_EQ(api.LastMessage(),
            "Erro de conexão no servidor\r\nHTTP/1.1 500 Internal Server Error\r\n");
}

TEST_F(ApiQuorvelTest, NoReplyAfterAnEarlierSuccessGivesMinusOne) {
  Reply("update/maxversao", FakeReply::Json(R"({"versao":"1.2.7.0"})"));
  ASSERT_EQ(api.maxVersao(), "1.2.7.0");
  ASSERT_EQ(api.LastCode(), 200);

  api::UpdateServerClient closed(log, [] { return std::string("http://127.0.0.1:1/api/V1/"); }, {});
  EXPECT_EQ(closed.maxVersao(), "");
  EXPECT_EQ(closed.LastCode(), -1);
  EXPECT_EQ(closed.LastMessage().rfind("Erro de conexão no servidor\r\n", 0), 0u);
  EXPECT_GT(closed.LastMessage().size(), std::string("Erro de conexão no servidor\r\n").size());
}

TEST_F(ApiQuorvelTest, RepliesOfTheWrongShapeRaiseWithCode200) {
  const struct {
    const char* endpoint;
    const char* body;
    std::function<void()> call;
  } cases[] = {
      {"update/maxversao", "", [&] { api.maxVersao(); }},
      {"update/maxversao", "[1,2]", [&] { api.maxVersao(); }},
      {"update/nextversao", "{\"versao\":", [&] { api.nextVersao("1.2.0.0"); }},
      {"update/ativo", "not json", [&] { api.UpdateActive(); }},
      {"update/scriptinicial", R"({"data":[]})", [&] { api.scriptInicial("1.2.0.0"); }},
      {"update/scriptinicial", R"({"dados":[]})", [&] { api.scriptInicial("1.2.0.0"); }},
      {"update/scriptfinal", R"({"data":[{"sql":"x"}]})", [&] { api.scriptFinal("1.2.0.0"); }},
      {"update/scriptfinal", R"({"data":{"comando":"x"}})", [&] { api.scriptFinal("1.2.0.0"); }},
      {"update/scriptlist", R"({"data":"x"})", [&] { api.scriptList("1.2.0.0"); }},
      {"list", R"({"name":"a.dll"})", [&] { api.List("64"); }},
  };
  for (const auto& c : cases) {
    Reply(c.endpoint, FakeReply::Json(c.body));
    EXPECT_THROW(c.call(), api::ReplyError) << c.endpoint << " " << c.body;
    EXPECT_EQ(api.LastCode(), 200) << c.endpoint;
  }
}

TEST_F(ApiQuorvelTest, ReadsTheMembersOfEachReply) {
  const struct {
    const char* ativo;
    bool active;
  } ativo[] = {{"true", true},   {"\"true\"", true}, {"\"TRUE\"", false},
               {"false", false}, {"1", false},       {"null", false}};
  for (const auto& a : ativo) {
    Reply("update/ativo", FakeReply::Json(std::string("{\"ativo\":") + a.ativo + "}"));
    EXPECT_EQ(api.UpdateActive(), a.active) << a.ativo;
  }
  Reply("update/ativo", FakeReply::Json("{}"));
  EXPECT_FALSE(api.UpdateActive());

  Reply("update/nextversao", FakeReply::Json(R"({"versao":1.5})"));
  EXPECT_EQ(api.nextVersao("1.2.0.0"), "1.5");
  Reply("update/nextversao", FakeReply::Json(R"({})"));
  EXPECT_EQ(api.nextVersao("1.2.0.0"), "");

  Reply("update/scriptinicial",
        FakeReply::Json(R"({"data":[{"comando":"SELECT 1^\u00e7"},{"comando":"x"}]})"));
  EXPECT_EQ(api.scriptInicial("1.2.0.0"), "SELECT 1^ç");
  Reply("update/scriptlist", FakeReply::Json(R"({"data":[{"comando":"a"},{"comando":"b"}]})"));
  EXPECT_EQ(api.scriptList("1.2.0.0").size(), 2u);
  Reply("list", FakeReply::Json(R"([{"name":"a.dll","path":"x/a.dll","file_size":3}])"));
  const auto list = api.List("32");
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ((*list)[0]["file_size"], 3);
  Reply("update/atualizado", FakeReply::Json("not read at all"));
  EXPECT_TRUE(api.Atualizado("R1", "1.2.7.0"));
}

TEST_F(ApiQuorvelTest, DownloadControlePages) {
  const struct {
    const char* body;
    bool result;
    size_t rows;
  } cases[] = {
      {R"({"morepages":true,"data":[{"comando":"a"},{"comando":"b"}]})", true, 2},
      {R"({"morepages":false,"data":[{"comando":"a"},{"comando":"b"},{"comando":"c"}]})", false, 3},
      {R"({"morepages":true,"data":[]})", false, 0},
  };
  for (const auto& c : cases) {
    Reply("update/scriptcontrole", FakeReply::Json(c.body));
    nlohmann::json rows = nlohmann::json::array({1, 2, 3, 4});
    EXPECT_EQ(api.DownloadControle("R1", "1.2.7.0", "menudef", 1, rows), c.result) << c.body;
    EXPECT_EQ(rows.size(), c.rows) << c.body;
  }
  // A refused page leaves the caller's rows alone.
  Reply("update/scriptcontrole", FakeReply::Json("{}", 500));
  nlohmann::json kept = nlohmann::json::array({1});
  EXPECT_FALSE(api.DownloadControle("R1", "1.2.7.0", "menudef", 1, kept));
  EXPECT_EQ(kept.size(), 1u);

  const char* raising[] = {R"({"data":[]})", R"({"morepages":"true","data":[]})",
                           R"({"morepages":true})", R"({"morepages":false,"data":{}})", "not json"};
  for (const char* body : raising) {
    Reply("update/scriptcontrole", FakeReply::Json(body));
    nlohmann::json rows;
    EXPECT_THROW(api.DownloadControle("R1", "1.2.7.0", "menudef", 1, rows), api::ReplyError)
        << body;
  }
}

TEST_F(ApiQuorvelTest, RedirectsAreFollowedUpToTheLimit) {
  Reply("update/maxversao", FakeReply::Redirect(server.ApiBase() + "alvo"));
  server.Reply("/api/V1/alvo", FakeReply::Json(R"({"versao":"1.2.9.0"})"));
  EXPECT_EQ(api.maxVersao(), "1.2.9.0");
  EXPECT_EQ(api.LastCode(), 200);

  server.Reply("/api/V1/alvo", FakeReply::Json("{}", 410));
  EXPECT_EQ(api.maxVersao(), "");
  EXPECT_EQ(api.LastCode(), 410);

  Reply("update/ativo", FakeReply::Redirect(server.ApiBase() + "update/ativo"));
  EXPECT_FALSE(api.UpdateActive());
  EXPECT_EQ(api.LastCode(), 302);
  EXPECT_EQ(api.LastMessage(), "Erro de conexão no servidor\r\nHTTP/1.1 302 Found");
  // Four requests before; then the first request and fourteen redirections.
  EXPECT_EQ(server.Requests().size(), 4u + 1u + 14u);

  FakeReply noTarget;
  noTarget.status = 302;
  Reply("update/maxversao", noTarget);
  EXPECT_EQ(api.maxVersao(), "");
  EXPECT_EQ(api.LastCode(), 302);
}

TEST_F(ApiQuorvelTest, DownloadKeepsTheBodyOrExplainsTheFailure) {
  FakeReply file;
  file.body = std::string("PK\x03\x04\0binary", 11);
  file.contentType = "application/octet-stream";
  Reply("download", file);
  api::MemorySink sink;
  api.Download("schemas/nfe.zip", sink);
  EXPECT_EQ(api.LastCode(), 200);
  EXPECT_EQ(sink.data, file.body);

  api::MemorySink missing;
  Reply("download", FakeReply::Json("{}", 404));
  api.Download("schemas/nfe.zip", missing);
  EXPECT_EQ(api.LastCode(), 404);
  EXPECT_EQ(api.LastMessage(), "Falha na conexão com o servidor");
  EXPECT_TRUE(missing.data.empty());

  const std::string huge(10 * 1024 * 1024, 'm');
  Reply("download", FakeReply::Json(R"({"mensagem":")" + huge + R"("})", 500));
  api.Download("schemas/nfe.zip", missing);
  EXPECT_EQ(api.LastCode(), 500);
  EXPECT_EQ(api.LastMessage(), huge);
  EXPECT_TRUE(missing.data.empty());

  Reply("download", FakeReply::Json("no json", 403));
  api.Download("schemas/nfe.zip", missing);
  EXPECT_EQ(api.LastMessage(), "Erro de conexão no servidor\r\nHTTP/1.1 403 Forbidden");
}

TEST_F(ApiQuorvelTest, ProgressEventsFollowTheBodyOfEachReply) {
  std::vector<api::WorkEvent> events;
  api.FidHTTP().onWork = [&](const api::WorkEvent& event) { events.push_back(event); };
  FakeReply file;
  file.body = std::string(300000, 'q');
  file.contentType = "application/octet-stream";
  Reply("download", file);
  api::MemorySink sink;
  api.Download("versao/1.2.7.0/Caixa.zip", sink);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().status, 200);
  EXPECT_EQ(events.back().contentLength, 300000);
  EXPECT_EQ(events.back().workCount, 300000);
  EXPECT_EQ(events.back().transferEncoding, "");

  events.clear();
  Reply("update/maxversao", [] {
    FakeReply r = FakeReply::Json(R"({"versao":"1.2.7.0"})");
    r.mode = FakeReply::Mode::Chunked;
    return r;
  }());
  api.maxVersao();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().transferEncoding, "chunked");
  EXPECT_EQ(events.back().contentLength, -1);
}

TEST_F(ApiQuorvelTest, ABodyCutShortIsAFailedRequest) {
  FakeReply cut;
  cut.body = std::string(100000, 'z');
  cut.mode = FakeReply::Mode::CutShort;
  cut.cutAt = 5000;
  Reply("download", cut);
  api::MemorySink sink;
  api.Download("versao/1.2.7.0/Quorvel.zip", sink);
  EXPECT_EQ(api.LastCode(), -1);
  EXPECT_EQ(api.LastMessage().rfind("Erro de conexão no servidor\r\n", 0), 0u);

  Reply("update/maxversao", [] {
    FakeReply r = FakeReply::Json(R"({"versao":"1.2.7.0"})");
    r.mode = FakeReply::Mode::Chunked;
    return r;
  }());
  EXPECT_EQ(api.maxVersao(), "1.2.7.0");
}

class StallingApiTest : public ApiQuorvelTest {
 protected:
  static api::HttpSettings ShortStall() {
    api::HttpSettings settings;
    settings.stallTimeout = std::chrono::seconds(1);
    return settings;
  }
  StallingApiTest() : ApiQuorvelTest(ShortStall()) {}
};

TEST_F(StallingApiTest, AStalledTransferFailsInsteadOfHanging) {
  FakeReply stall;
  stall.mode = FakeReply::Mode::Stall;
  stall.stallFor = std::chrono::seconds(20);
  Reply("update/maxversao", stall);
  EXPECT_EQ(api.maxVersao(), "");
  EXPECT_EQ(api.LastCode(), -1);
  EXPECT_EQ(api.LastMessage(),
            "Erro de conexão no servidor\r\nNenhum dado recebido do servidor em 1 segundos");
}

std::string Gunzipped(const std::string& path) {
  const std::unique_ptr<gzFile_s, int (*)(gzFile)> file(gzopen(path.c_str(), "rb"), gzclose);
  if (!file) throw std::runtime_error("cannot open " + path);
  std::string out;
  char buffer[65536];
  int n = 0;
  while ((n = gzread(file.get(), buffer, sizeof buffer)) > 0)
    out.append(buffer, static_cast<std::size_t>(n));
  if (n < 0) throw std::runtime_error("cannot read " + path);
  return out;
}

// Replies nested 100,000 levels deep once overflowed the stack while being copied and written
// out; now they are unreadable 200 replies, or carry no message when the status fails.
TEST_F(ApiQuorvelTest, DeeplyNestedRepliesAreUnreadable) {
  const std::string dir = std::string(ATUALIZADOR_TEST_DATA) + "/reproducers/";
  const std::string deepData = Gunzipped(dir + "json-1.body.json.gz");
  const std::string deepVersao = Gunzipped(dir + "json-2.body.json.gz");
  Reply("update/maxversao", FakeReply::Json(deepVersao));
  EXPECT_THROW(api.maxVersao(), api::ReplyError);
  EXPECT_EQ(api.LastCode(), 200);
  Reply("update/scriptlist", FakeReply::Json(deepData));
  EXPECT_THROW(api.scriptList("1.2.7.0"), api::ReplyError);
  EXPECT_EQ(api.LastCode(), 200);
  Reply("update/nextversao", FakeReply::Json(deepVersao, 500));
  EXPECT_EQ(api.nextVersao("1.2.7.0"), "");
  EXPECT_EQ(api.LastCode(), 500);
  EXPECT_EQ(api.LastMessage().rfind("Erro de conexão no servidor\r\n", 0), 0u);
}

TEST(ApiQuorvelTls, ServerCertificateIsVerified) {
  testsupport::TestCertificates certificates;
  FakeUpdateServer server(certificates.CertFile(), certificates.KeyFile());
  server.Reply("/api/V1/update/maxversao", FakeReply::Json(R"({"versao":"1.2.7.0"})"));
  logging::Logs log;

  api::UpdateServerClient untrusting(log, [&] { return server.ApiBase(); }, {});
  EXPECT_EQ(untrusting.maxVersao(), "");
  EXPECT_EQ(untrusting.LastCode(), -1);
  EXPECT_NE(untrusting.LastMessage().find("certificate"), std::string::npos)
      << untrusting.LastMessage();

  api::HttpSettings trusting;
  trusting.extraCaFile = certificates.CaFile();
  api::UpdateServerClient client(
      log, [&] { return server.ApiBase(); }, trusting);
  EXPECT_EQ(client.maxVersao(), "1.2.7.0");
  EXPECT_EQ(client.LastCode(), 200);

  // TLS 1.2 or newer: a server that accepts nothing older than 1.3 is served.
  FakeUpdateServer modern(certificates.CertFile(), certificates.KeyFile(), true);
  modern.Reply("/api/V1/update/maxversao", FakeReply::Json(R"({"versao":"1.2.7.0"})"));
  api::UpdateServerClient tls13(
      log, [&] { return modern.ApiBase(); }, trusting);
  EXPECT_EQ(tls13.maxVersao(), "1.2.7.0");
  EXPECT_EQ(tls13.LastCode(), 200);

  api::HttpSettings missingCa;
  missingCa.extraCaFile = "/no/such/ca.pem";
  api::UpdateServerClient broken(
      log, [&] { return server.ApiBase(); }, missingCa);
  EXPECT_EQ(broken.maxVersao(), "");
  EXPECT_NE(broken.LastMessage().find("/no/such/ca.pem"), std::string::npos);
}

}  // namespace
