/*
 * Tests the update-server client against a local fake server. The tests cover the path and query
 * each call sends, the request headers and keeping one connection. They also cover the messages
 * and codes for failing statuses, blank arguments, refused connections and unreadable replies,
 * plus redirects, downloads into a memory sink, retry advice, Retry-After, progress events,
 * stalls, deeply nested JSON and certificate checks. The fixture gives the client a function that
 * returns the server's base address, sets the page pause to zero and registers replies under
 * /api/V1/. LastCode and LastMessage hold the latest call's outcome, so each check reads them
 * right after its call.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FakeUpdateServer.h"
#include "ScopedEnv.h"
#include "api/JsonReply.h"
#include "api/UpdateServerClient.h"
#include "log/Logs.h"

namespace {

using testsupport::FakeReply;
using testsupport::FakeUpdateServer;
using Strings = std::vector<std::string>;

constexpr const char* kBase = "/api/V1/";

class ApiQuorvelTest : public ::testing::Test {
 protected:
  // api is declared last, so the server and log already exist when it is built, and the address
  // function reads the server whenever a request is made.
  explicit ApiQuorvelTest(api::HttpSettings settings = {})
      : api(
            log, [this] { return server.ApiBase(); }, settings) {}

  void Reply(const std::string& endpoint, FakeReply reply) {
    server.Reply(kBase + endpoint, std::move(reply));
  }
  std::string LastTarget() const { return server.Requests().back().target; }

  // A zero page pause lets paged calls run without waiting.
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
       "a%20b%2Bc%25.zip&"},
  };
  // No replies are registered, so every call answers 404. Each call must send its path with the
  // query keys in the listed order. Atualizado trims spaces and tabs, while nextVersao sends the
  // leading space as %20. A space in registro becomes %20, and "+" and "%" in a file name become
  // %2B and %25. Download sends the fixed registro first and ends with "&".
  for (const auto& c : cases) {
    c.call();  // every path answers 404 here
    EXPECT_EQ(LastTarget(), kBase + c.target);
    EXPECT_EQ(api.LastCode(), 404) << c.target;
  }
  // The headers are checked on the first request only.
  const auto headers = server.Requests().front().headers;
  EXPECT_EQ(headers.at("Content-Type"), "application/json");
  EXPECT_EQ(headers.at("Content-Encoding"), "utf-8");
  EXPECT_EQ(headers.at("Authorization"), "Basic Og==");
}

TEST_F(ApiQuorvelTest, OneConnectionServesTheRequestsInTurn) {
  Reply("update/ativo", FakeReply::Json(R"({"ativo":true})"));
  // The three requests must come from one client port, so the client keeps a single connection and
  // sends them one after another.
  EXPECT_TRUE(api.UpdateActive());
  EXPECT_TRUE(api.UpdateActive());
  EXPECT_EQ(api.maxVersao(), "");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].remotePort, requests[1].remotePort);
  EXPECT_EQ(requests[1].remotePort, requests[2].remotePort);
}

TEST_F(ApiQuorvelTest, MissingArgumentsSendNothing) {
  // A 201 gives LastCode a known value. Calls with blank or whitespace-only arguments must send
  // nothing and leave it at 201, setting only LastMessage.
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
  // A blank file name for Download is refused without a request too, but sets LastCode to 404.
  api.Download(" ", sink);
  EXPECT_EQ(api.LastCode(), 404);
  EXPECT_EQ(api.LastMessage(), "Arquivo não informado");
  EXPECT_EQ(server.Requests().size(), sent);
}

TEST_F(ApiQuorvelTest, FailingStatusGivesTheStatusLine) {
  // An unregistered path gives the connection-error text followed by the status line.
  EXPECT_EQ(api.maxVersao(), "");
  EXPECT_EQ(api.LastCode(), 404);
  EXPECT_EQ(api.LastMessage(), "Erro de conexão no servidor\r\nHTTP/1.1 404 Not Found");

  // The reason in the body of a failing status follows the status line.
  Reply("update/ativo", FakeReply::Json(R"({"mensagem":"manutenção"})", 503));
  EXPECT_FALSE(api.UpdateActive());
  EXPECT_EQ(api.LastCode(), 503);
  EXPECT_EQ(api.LastMessage(),
            "Erro de conexão no servidor\r\nHTTP/1.1 503 Service Unavailable\r\nmanutenção");

  // A success other than 200 gives the server's own message.
  Reply("update/ativo", FakeReply::Json(R"({"mensagem":"Aguarde"})", 202));
  EXPECT_FALSE(api.UpdateActive());
  EXPECT_EQ(api.LastCode(), 202);
  EXPECT_EQ(api.LastMessage(), "Aguarde");

  // With "{}" as the 500 body there is no reason, and the message ends with the line break after
  // the status line.
  Reply("versaoatualizador", FakeReply::Json("{}", 500));
  EXPECT_EQ(api.VersaoAtualizador(), "");
  EXPECT_EQ(api.LastMessage(),
            "Erro de conexão no servidor\r\nHTTP/1.1 500 Internal Server Error\r\n");
}

TEST_F(ApiQuorvelTest, NoReplyAfterAnEarlierSuccessGivesMinusOne) {
  Reply("update/maxversao", FakeReply::Json(R"({"versao":"1.2.7.0"})"));
  ASSERT_EQ(api.maxVersao(), "1.2.7.0");
  ASSERT_EQ(api.LastCode(), 200);

  // Port 1 refuses the connection, so there is no status at all: the code is -1 and the message
  // adds the transport's reason after the connection-error text.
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
  // Each body is not JSON, is not an object, or lacks or misshapes the member the call reads. For
  // example, scriptInicial raises for an empty data array and for "dados", and scriptFinal raises
  // for a "sql" key and for data given as an object. The call raises ReplyError while LastCode
  // keeps the server's 200.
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
  // Only JSON true or the exact string "true" count as active; "TRUE", 1, null, false and a
  // missing member give false.
  for (const auto& a : ativo) {
    Reply("update/ativo", FakeReply::Json(std::string("{\"ativo\":") + a.ativo + "}"));
    EXPECT_EQ(api.UpdateActive(), a.active) << a.ativo;
  }
  Reply("update/ativo", FakeReply::Json("{}"));
  EXPECT_FALSE(api.UpdateActive());

  // A numeric version is given as its text, so 1.5 becomes "1.5", and a missing member gives "".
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
  // A 200 is enough for Atualizado: its body is never read.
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
  // Each case starts with four rows. A readable page replaces them with its data, and the result
  // follows morepages, except that an empty page gives false even with morepages true.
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

  // These bodies raise: a missing morepages, morepages as a string, missing data, data that is no
  // array, and a body that is not JSON.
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
  // The redirect to "alvo" is followed, and the target's status becomes LastCode, 200 here and 410
  // after the next Reply.
  Reply("update/maxversao", FakeReply::Redirect(server.ApiBase() + "alvo"));
  server.Reply("/api/V1/alvo", FakeReply::Json(R"({"versao":"1.2.9.0"})"));
  EXPECT_EQ(api.maxVersao(), "1.2.9.0");
  EXPECT_EQ(api.LastCode(), 200);

  server.Reply("/api/V1/alvo", FakeReply::Json("{}", 410));
  EXPECT_EQ(api.maxVersao(), "");
  EXPECT_EQ(api.LastCode(), 410);

  // A path that redirects to itself is followed fourteen times; the last 302 then ends the call,
  // with its status line as the message.
  Reply("update/ativo", FakeReply::Redirect(server.ApiBase() + "update/ativo"));
  EXPECT_FALSE(api.UpdateActive());
  EXPECT_EQ(api.LastCode(), 302);
  EXPECT_EQ(api.LastMessage(), "Erro de conexão no servidor\r\nHTTP/1.1 302 Found");
  // Four requests before; then the first request and fourteen redirections.
  EXPECT_EQ(server.Requests().size(), 4u + 1u + 14u);

  // A 302 without a target is not followed and ends the call with code 302.
  FakeReply noTarget;
  noTarget.status = 302;
  Reply("update/maxversao", noTarget);
  EXPECT_EQ(api.maxVersao(), "");
  EXPECT_EQ(api.LastCode(), 302);
}

TEST_F(ApiQuorvelTest, DownloadKeepsTheBodyOrExplainsTheFailure) {
  FakeReply file;
  // The length 11 keeps the embedded zero byte, so the sink must receive the body byte for byte.
  file.body = std::string("PK\x03\x04\0binary", 11);
  file.contentType = "application/octet-stream";
  Reply("download", file);
  api::MemorySink sink;
  api.Download("schemas/nfe.zip", sink);
  EXPECT_EQ(api.LastCode(), 200);
  EXPECT_EQ(sink.data, file.body);

  api::MemorySink missing;
  // A failing download gets its own first line instead of the connection-error text, and nothing
  // reaches the sink.
  Reply("download", FakeReply::Json("{}", 404));
  api.Download("schemas/nfe.zip", missing);
  EXPECT_EQ(api.LastCode(), 404);
  EXPECT_EQ(api.LastMessage(), "Falha na conexão com o servidor");
  EXPECT_TRUE(missing.data.empty());

  // A body far too large for a message is no reason at all.
  const std::string huge(10 * 1024 * 1024, 'm');
  Reply("download", FakeReply::Json(R"({"mensagem":")" + huge + R"("})", 500));
  api.Download("schemas/nfe.zip", missing);
  EXPECT_EQ(api.LastCode(), 500);
  EXPECT_EQ(api.LastMessage(), "Erro de conexão no servidor\r\nHTTP/1.1 500 Internal Server Error");
  EXPECT_TRUE(missing.data.empty());

  // A body that is not JSON becomes the reason as it stands.
  Reply("download", FakeReply::Json("no json", 403));
  api.Download("schemas/nfe.zip", missing);
  EXPECT_EQ(api.LastMessage(), "Erro de conexão no servidor\r\nHTTP/1.1 403 Forbidden\r\nno json");
}

// The reason a 4xx or 5xx reply gives reaches the operator after the lines the operation
// always shows, and comes with the reply for whoever shows it otherwise.
TEST_F(ApiQuorvelTest, AFailingReplysReasonFollowsTheStatusLine) {
  // The expected reason comes from the JSON mensagem, or from a short text body without its
  // trailing newline. Text longer than 200 characters is cut to 197 plus "...". An HTML page gives
  // no reason.
  const std::string failure = "Erro de conexão no servidor\r\n";
  const std::string longText(300, 'x');
  const struct {
    const char* what;
    const char* endpoint;
    FakeReply reply;
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {"JSON mensagem", "update/maxversao",
       FakeReply::Json(R"({"mensagem":"Registro não autorizado"})", 403), [&] { api.maxVersao(); },
       failure + "HTTP/1.1 403 Forbidden\r\nRegistro não autorizado"},
      {"short text", "update/nextversao", FakeReply::Json("Banco de versões fora do ar\n", 500),
       [&] { api.nextVersao("1.2.7.0"); },
       failure + "HTTP/1.1 500 Internal Server Error\r\nBanco de versões fora do ar"},
      {"a long text is cut", "list", FakeReply::Json(longText, 502), [&] { api.List("64"); },
       failure + "HTTP/1.1 502 Bad Gateway\r\n" + longText.substr(0, 197) + "..."},
      {"an HTML page says nothing", "update/ativo",
       FakeReply::Json("<html><body>Service Unavailable</body></html>", 503),
       [&] { api.UpdateActive(); }, failure + "HTTP/1.1 503 Service Unavailable"},
      {"after the empty list of TLS functions", "versaoatualizador",
       FakeReply::Json(R"({"mensagem":"Em manutenção"})", 503), [&] { api.VersaoAtualizador(); },
       failure + "HTTP/1.1 503 Service Unavailable\r\nEm manutenção"},
      {"a missing file", "download", FakeReply::Json(R"({"mensagem":"Arquivo inexistente"})", 404),
       [&] {
         api::MemorySink sink;
         // Download returns the reason with its reply as well as putting it into LastMessage.
         EXPECT_EQ(api.Download("schemas/nfe.zip", sink).reason, "Arquivo inexistente");
       },
       "Falha na conexão com o servidor\r\nArquivo inexistente"},
      {"a refused file", "download", FakeReply::Json("Registro bloqueado", 403),
       [&] {
         api::MemorySink sink;
         EXPECT_EQ(api.Download("schemas/nfe.zip", sink).reason, "Registro bloqueado");
         EXPECT_TRUE(sink.data.empty());
       },
       failure + "HTTP/1.1 403 Forbidden\r\nRegistro bloqueado"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reply(c.endpoint, c.reply);
    c.call();
    EXPECT_EQ(api.LastMessage(), c.message);
  }
}

// A file name is one value: "&", "=" and "+" in it reach the server as part of it.
TEST_F(ApiQuorvelTest, AFileNameReachesTheServerIntact) {
  // Unescaped, "&" and "=" would start new query keys, "+" would read as a space and "%" as an
  // escape. The server must read back exactly one filename equal to the name and the one fixed
  // registro.
  for (const char* file : {"versao/1.2.7.0/a&b.zip", "schemas/x=1.zip", "libs/C++ 2019.dll",
                           "a&registro=0&filename=b.zip", "50%+.zip"}) {
    SCOPED_TRACE(file);
    api::MemorySink sink;
    api.Download(file, sink);
    const testsupport::RecordedRequest request = server.Requests().back();
    EXPECT_EQ(request.Param("filename"), Strings{file});
    EXPECT_EQ(request.Param("registro"), Strings{"7B1D5C2E-94A3-4F6B-8E21-C0D4A9F3B712"});
    // DownloadSize sends the same name; with nothing registered for it there is no size.
    EXPECT_EQ(api.DownloadSize(file), std::nullopt);
    EXPECT_EQ(server.Requests().back().Param("filename"), Strings{file});
  }
}

// Another try is worth it only where it may get what this one did not.
TEST_F(ApiQuorvelTest, OnlyWhatMayPassIsWorthAnotherTry) {
  // Another try is advised for 408, 429 and every status from 500 up except 501 and 505; the other
  // 4xx statuses are final.
  for (const int status : {408, 429, 500, 502, 503, 504, 400, 401, 403, 404, 410, 501, 505}) {
    Reply("download", FakeReply::Json("{}", status));
    api::MemorySink sink;
    const api::HttpReply reply = api.Download("schemas/nfe.zip", sink);
    ASSERT_EQ(reply.status, status);
    const bool passing =
        status == 408 || status == 429 || (status >= 500 && status != 501 && status != 505);
    EXPECT_EQ(api::MayPassOnRetry(reply), passing) << status;
  }

  // A body cut off at 5,000 of 100,000 bytes counts as a broken transfer that may pass on another
  // try.
  FakeReply cut;
  cut.body = std::string(100000, 'z');
  cut.mode = FakeReply::Mode::CutShort;
  cut.cutAt = 5000;
  Reply("download", cut);
  api::MemorySink sink;
  const api::HttpReply broken = api.Download("schemas/nfe.zip", sink);
  EXPECT_EQ(broken.breakdown, api::Breakdown::Cut);
  EXPECT_TRUE(api::MayPassOnRetry(broken));

  // A refused connection is not worth another try and leaves code -1.
  const int port = testsupport::RefusedPort();
  api::UpdateServerClient closed(
      log, [port] { return "http://127.0.0.1:" + std::to_string(port) + "/api/V1/"; }, {});
  const api::HttpReply refused = closed.Download("schemas/nfe.zip", sink);
  EXPECT_EQ(refused.breakdown, api::Breakdown::NoConnection);
  EXPECT_FALSE(api::MayPassOnRetry(refused));
  EXPECT_EQ(closed.LastCode(), -1);
}

TEST_F(ApiQuorvelTest, RetryAfterIsReadInSecondsOrAsADate) {
  const char* date = "Tue, 15 Dec 2099 10:00:00 GMT";
  const struct {
    const char* value;
    const char* date;  // the reply's Date, none when empty
    std::optional<std::chrono::seconds> wait;
  } cases[] = {
      {"120", "", std::chrono::seconds(120)},
      {"0", "", std::chrono::seconds(0)},
      {"Tue, 15 Dec 2099 10:01:30 GMT", date, std::chrono::seconds(90)},
      {"Wed, 16 Dec 2099 00:00:00 GMT", date, std::chrono::seconds(14 * 3600)},
      {date, date, std::chrono::seconds(0)},
      // A date before the reply's, or before now when the reply has no date: no wait.
      {"Tue, 15 Dec 2099 09:00:00 GMT", date, std::chrono::seconds(0)},
      {"Mon, 01 Jan 2024 00:00:00 GMT", "", std::chrono::seconds(0)},
      {"soon", "", std::nullopt},
      {"-5", "", std::nullopt},
      {"1.5", "", std::nullopt},
      {"99999999999999999999", "", std::nullopt},
      {"Tue, 31 Feb 2099 10:00:00 GMT", date, std::nullopt},
      {"Tuesday, 15-Dec-99 10:00:00 GMT", date, std::nullopt},
  };
  // A non-negative whole number of seconds is taken as given. A date is measured from the reply's
  // Date header, or from now without one, and is never below zero: 10:00 to 10:01:30 is 90
  // seconds, and to midnight is 14 hours. Words, a sign, decimals, an overlong number, an
  // impossible day and the older date form give no value.
  for (const auto& c : cases) {
    FakeReply busy = FakeReply::Json("{}", 503);
    busy.headers = {{"Retry-After", c.value}};
    if (*c.date) busy.headers.emplace_back("Date", c.date);
    Reply("download", busy);
    api::MemorySink sink;
    EXPECT_EQ(api.Download("schemas/nfe.zip", sink).retryAfter, c.wait) << c.value;
  }
  // A busy reply without the header gives no wait either.
  Reply("download", FakeReply::Json("{}", 503));
  api::MemorySink sink;
  EXPECT_EQ(api.Download("schemas/nfe.zip", sink).retryAfter, std::nullopt);
}

TEST_F(ApiQuorvelTest, ProgressEventsFollowTheBodyOfEachReply) {
  std::vector<api::WorkEvent> events;
  // The handler on the client's HTTP object receives events while a body is read.
  api.FidHTTP().onWork = [&](const api::WorkEvent& event) { events.push_back(event); };
  FakeReply file;
  file.body = std::string(300000, 'q');
  file.contentType = "application/octet-stream";
  Reply("download", file);
  api::MemorySink sink;
  api.Download("versao/1.2.7.0/Caixa.zip", sink);
  // For a 300,000-byte file the last event reports 200, the full length, the full count and no
  // transfer encoding.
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
  // A chunked reply has no length to announce, so the length reads -1.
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
  // A cut body fails like a refused connection, with -1 and the connection-error text.
  EXPECT_EQ(api.LastCode(), -1);
  EXPECT_EQ(api.LastMessage().rfind("Erro de conexão no servidor\r\n", 0), 0u);

  Reply("update/maxversao", [] {
    FakeReply r = FakeReply::Json(R"({"versao":"1.2.7.0"})");
    r.mode = FakeReply::Mode::Chunked;
    return r;
  }());
  // A chunked reply read to its end still succeeds on the same client after the cut one.
  EXPECT_EQ(api.maxVersao(), "1.2.7.0");
}

class StallingApiTest : public ApiQuorvelTest {
 protected:
  // A one-second stall timeout makes a reply that sends nothing fail quickly.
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
  // The server holds its reply for 20 seconds; after one second of silence the call gives code -1
  // and a message with that limit.
  EXPECT_EQ(api.maxVersao(), "");
  EXPECT_EQ(api.LastCode(), -1);
  EXPECT_EQ(api.LastMessage(),
            "Erro de conexão no servidor\r\nNenhum dado recebido do servidor em 1 segundos");

  Reply("download", stall);
  api::MemorySink sink;
  const api::HttpReply reply = api.Download("schemas/nfe.zip", sink);
  // A stalled download is marked TimedOut and is worth another try.
  EXPECT_EQ(reply.breakdown, api::Breakdown::TimedOut);
  EXPECT_TRUE(api::MayPassOnRetry(reply));
}

std::string Gunzipped(const std::string& path) {
  // The unique_ptr closes the file with gzclose on every path, including the throws.
  const std::unique_ptr<gzFile_s, int (*)(gzFile)> file(gzopen(path.c_str(), "rb"), gzclose);
  if (!file) throw std::runtime_error("cannot open " + path);
  std::string out;
  char buffer[65536];
  int n = 0;
  // gzread returns the bytes read, zero at the end and a negative value on error, so the loop
  // stops at either and only an error throws.
  while ((n = gzread(file.get(), buffer, sizeof buffer)) > 0)
    out.append(buffer, static_cast<std::size_t>(n));
  if (n < 0) throw std::runtime_error("cannot read " + path);
  return out;
}

// Replies nested 100,000 levels deep once overflowed the stack while being copied and written
// out; now they are unreadable 200 replies, or carry no message when the status fails.
TEST_F(ApiQuorvelTest, DeeplyNestedRepliesAreUnreadable) {
  const std::string dir = std::string(ATUALIZADOR_TEST_DATA) + "/reproducers/";
  // The two stored bodies are gzipped and are unpacked before each is served.
  const std::string deepData = Gunzipped(dir + "json-1.body.json.gz");
  const std::string deepVersao = Gunzipped(dir + "json-2.body.json.gz");
  // A 200 with a deeply nested body raises ReplyError and keeps code 200.
  Reply("update/maxversao", FakeReply::Json(deepVersao));
  EXPECT_THROW(api.maxVersao(), api::ReplyError);
  EXPECT_EQ(api.LastCode(), 200);
  Reply("update/scriptlist", FakeReply::Json(deepData));
  EXPECT_THROW(api.scriptList("1.2.7.0"), api::ReplyError);
  EXPECT_EQ(api.LastCode(), 200);
  // With a failing status the body is not read as the version, and the message keeps its
  // connection-error start.
  Reply("update/nextversao", FakeReply::Json(deepVersao, 500));
  EXPECT_EQ(api.nextVersao("1.2.7.0"), "");
  EXPECT_EQ(api.LastCode(), 500);
  EXPECT_EQ(api.LastMessage().rfind("Erro de conexão no servidor\r\n", 0), 0u);
}

TEST(ApiQuorvelTls, ServerCertificateIsVerified) {
  testsupport::TestCertificates certificates;
  // The server's certificate comes from the test certificates, which the client does not trust by
  // default.
  FakeUpdateServer server(certificates.CertFile(), certificates.KeyFile());
  server.Reply("/api/V1/update/maxversao", FakeReply::Json(R"({"versao":"1.2.7.0"})"));
  logging::Logs log;

  api::UpdateServerClient untrusting(log, [&] { return server.ApiBase(); }, {});
  // The untrusting client fails with -1 and a message mentioning the certificate.
  EXPECT_EQ(untrusting.maxVersao(), "");
  EXPECT_EQ(untrusting.LastCode(), -1);
  EXPECT_NE(untrusting.LastMessage().find("certificate"), std::string::npos)
      << untrusting.LastMessage();
  // A refused certificate is refused again on the next try.
  api::MemorySink sink;
  EXPECT_FALSE(api::MayPassOnRetry(untrusting.Download("schemas/nfe.zip", sink)));

  api::HttpSettings trusting;
  // Adding the test CA file through extraCaFile lets the client connect and read the version.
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
  // A CA file that cannot be found fails the call, and the message names its path.
  EXPECT_EQ(broken.maxVersao(), "");
  EXPECT_NE(broken.LastMessage().find("/no/such/ca.pem"), std::string::npos);
}

}  // namespace
