/*
 * Tests resuming interrupted downloads against a fake update server that replays scripted replies:
 * bodies cut after given offsets, statuses, headers and validators. The tests drive
 * files::ResumableDownload, BaixaPacote and the other download paths. Each test checks three
 * things: the requests the server recorded (Range, If-Range, status, body bytes), the lines the
 * recording UI received, and which files are left in the installation folder. The fixture builds
 * the session, run context and API client over one temporary installation. ServeInTurn chains
 * replies by giving each one a callback that installs the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

#include "RecordingUi.h"
#include "ScopedEnv.h"
#include "TestInstallation.h"
#include "ZipBuilder.h"
#include "api/UpdateServerClient.h"
#include "files/EssentialFiles.h"
#include "files/LeftoverTempFiles.h"
#include "files/Package.h"
#include "files/PartialDownload.h"
#include "files/ResumableDownload.h"
#include "files/SelfUpdate.h"
#include "files/StartupFiles.h"
#include "session/RunContext.h"
#include "session/Session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::FakeReply;
using testsupport::ReadFile;
using testsupport::RecordedRequest;
using testsupport::WriteFile;
using Strings = std::vector<std::string>;

// Query prefix of the package download endpoint; Serve appends the remote path and a closing "&"
// to form the target the fake server answers.
constexpr const char* kDownload =
    "download?registro=7B1D5C2E-94A3-4F6B-8E21-C0D4A9F3B712&filename=";
constexpr const char* kCaixa = "versao/1.2.7.0/Caixa.zip";

// The UI line expected when a download goes on from bytes already kept.
std::string Resuming(const std::string& name, std::size_t from) {
  return "Retomando o download de " + name + " a partir de " + std::to_string(from) + " bytes";
}

std::string Retrying(const std::string& name) {
  return "Tentando novamente o download de " + name;
}

std::string Unpacked(const std::string& name) {
  return "Descompactando o arquivo " + name + " ... Aguarde ... ";
}

// size bytes of a body from offset on, every 8-byte block of it different, so that a byte out of
// place shows.
std::string Pattern(std::size_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    std::uint64_t z = (offset + i) / 8 + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    bytes[i] = static_cast<char>(z >> (8 * ((offset + i) % 8)));
  }
  return bytes;
}

// Whether the file holds exactly the pattern of the given size.
bool HoldsPattern(const std::string& path, std::size_t size) {
  // Reads 1 MiB at a time so a 100 MiB file is never held whole. A 100 MiB file takes exactly 100
  // chunks; otherwise the last chunk is size - offset bytes.
  constexpr std::size_t kChunk = 1 << 20;
  std::ifstream in(path, std::ios::binary);
  // The size check comes first, so a longer or shorter file fails before any byte is read.
  if (!in || fs::file_size(path) != size) return false;
  std::string chunk(kChunk, '\0');
  for (std::size_t offset = 0; offset < size; offset += kChunk) {
    const std::size_t n = std::min(kChunk, size - offset);
    if (!in.read(chunk.data(), static_cast<std::streamsize>(n))) return false;
    // This works only because Pattern depends on the absolute offset, so each chunk can be
    // generated on its own.
    if (chunk.compare(0, n, Pattern(offset, n)) != 0) return false;
  }
  return true;
}

std::string Zip(const std::string& exe) {
  testsupport::ZipBuilder zip;
  zip.Add({.name = "Caixa.exe", .data = exe, .method = 0});
  return zip.Build();
}

// An octet-stream reply with the given bytes and ETag; tests change its cuts, status and headers
// afterwards.
FakeReply Body(std::string bytes, const std::string& etag = {}) {
  FakeReply reply;
  reply.body = std::move(bytes);
  reply.contentType = "application/octet-stream";
  reply.etag = etag;
  return reply;
}

// What one request for a file asked and got.
struct Seen {
  // The Range header the request sent, or empty if it sent none.
  std::string range;
  // The If-Range header, which holds the ETag or date the client kept.
  std::string ifRange;
  int status;
  // Body bytes the server actually sent, which is fewer than the whole body when a cut applies.
  std::size_t bytes;
  // The defaulted equality lets whole request sequences be compared with EXPECT_EQ; operator<<
  // below lets gtest print a mismatch.
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << "{" << seen.range << ", " << seen.ifRange << ", " << seen.status << ", "
             << seen.bytes << "}";
}

class ResumableDownloadTest : public ::testing::Test {
 protected:
  // EXPECT rather than ASSERT, since a constructor cannot return early from the test.
  ResumableDownloadTest() { EXPECT_TRUE(session.InitConfig(installation.Path(), false, ui)); }

  void Serve(const std::string& remote, FakeReply reply) {
    // Serving the same remote again is how the tests switch what a later try receives.
    installation.Reply(kDownload + remote + "&", std::move(reply));
  }
  // The requests for server files, in order.
  std::vector<Seen> Downloads() {
    std::vector<Seen> seen;
    for (const RecordedRequest& request : installation.Server().Requests()) {
      // Only file downloads and /desktop/ start-up files count, so API calls such as list or
      // versaoatualizador are left out of the sequences.
      if (request.target.find("/download?") == std::string::npos &&
          request.target.find("/desktop/") == std::string::npos) {
        continue;
      }
      seen.push_back(
          {request.Header("Range"), request.Header("If-Range"), request.status, request.bodyBytes});
    }
    return seen;
  }
  // The replies in turn: each request for remote gets the next one, the last one stays.
  void ServeInTurn(const std::string& remote, std::vector<FakeReply> replies) {
    // Going from the back matters: when reply i is copied into the callback of reply i-1, its own
    // callback is already set, so the chain nests. For {A, B, C}, B first gets "serve C", then A
    // gets "serve B" with B's callback inside.
    for (std::size_t i = replies.size() - 1; i > 0; --i) {
      replies[i - 1].before = [this, remote, next = replies[i]] { Serve(remote, next); };
    }
    Serve(remote, replies.front());
  }
  std::string Path(const std::string& name) const { return installation.Path() + name; }
  // The updater's own files beside their targets left in the installation folder.
  Strings Leftovers() const {
    Strings names;
    for (const auto& entry : fs::directory_iterator(installation.Path())) {
      const std::string name = entry.path().filename().string();
      // Covers the partial file and its -info companion that a kept download leaves beside its
      // target. The names are sorted so the comparison does not depend on directory order.
      if (name.find(".atualizador-") != std::string::npos) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // A retry base of 1 ms keeps back-off waits short; RetryWait below shows that waits scale with
  // this base.
  testsupport::ScopedEnv quickRetries{"ATUALIZADOR_RETRY_BASE_MS", "1"};
  testsupport::TestInstallation installation;
  testsupport::RecordingUi ui;
  session::Session session;
  // The context and client use installation, ui and session, so those members must stay declared
  // above them.
  session::RunContext context{session, ui, installation.Path()};
  // The base URL is asked of the server on each call instead of being fixed at construction.
  api::UpdateServerClient api{
      session.Log(), [this] { return installation.Server().ApiBase(); }, {}};
};

// A 100 MiB package cut four times in one run: the run gives up after its three further tries
// and keeps what arrived, the start-up's clearing leaves it alone, and the next run fetches only
// the rest.
TEST_F(ResumableDownloadTest, AHundredMebibytePackageGoesOnFromEveryCutAndFromTheLastRun) {
  // The cuts are absolute body offsets, one per request. For example, the second request starts at
  // cuts[0] and stops at cuts[1], so it carries cuts[1] - cuts[0] bytes.
  constexpr std::size_t kSize = std::size_t{100} << 20;
  const std::vector<std::size_t> cuts = {(std::size_t{7} << 20) + 12345, std::size_t{31} << 20,
                                         (std::size_t{58} << 20) + 1, std::size_t{83} << 20};
  FakeReply reply = Body(Pattern(0, kSize), "\"quorvel-1.2.7.0\"");
  reply.cuts = cuts;
  Serve("versao/1.2.7.0/Quorvel.zip", std::move(reply));
  const std::string target = Path("Quorvel.zip");
  {
    files::ResumableDownload download(context, target, "Quorvel.zip");
    // Four requests are made: the first try and three further ones. All four are cut, so the fetch
    // gives up with Refused.
    EXPECT_EQ(download.Fetch(api, "versao/1.2.7.0/Quorvel.zip"), files::FetchResult::Refused);
  }
  // A code of -1 means the last failure carried no HTTP status.
  EXPECT_EQ(api.LastCode(), -1);
  const std::string etag = "\"quorvel-1.2.7.0\"";
  auto from = [](std::size_t offset) { return "bytes=" + std::to_string(offset) + "-"; };
  EXPECT_EQ(Downloads(), (std::vector<Seen>{{"", "", 200, cuts[0]},
                                            {from(cuts[0]), etag, 206, cuts[1] - cuts[0]},
                                            {from(cuts[1]), etag, 206, cuts[2] - cuts[1]},
                                            {from(cuts[2]), etag, 206, cuts[3] - cuts[2]}}));
  // There are three resume lines, one before each further try, each naming the bytes already kept.
  EXPECT_EQ(ui.lines, (Strings{Resuming("Quorvel.zip", cuts[0]), Resuming("Quorvel.zip", cuts[1]),
                               Resuming("Quorvel.zip", cuts[2])}));
  // The target is never created; the kept 83 MiB live only in the partial file and its info file.
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(Leftovers(),
            (Strings{"Quorvel.zip.atualizador-partial", "Quorvel.zip.atualizador-partial-info"}));

  files::RemoveLeftoverTempFiles(context.Files(), installation.Path());
  // Start-up cleanup leaves the partial untouched, with its size still cuts[3].
  EXPECT_EQ(fs::file_size(target + std::string(files::kPartialSuffix)), cuts[3]);

  ui.lines.clear();
  // A new client stands for the next run of the program.
  api::UpdateServerClient nextRun{
      session.Log(), [this] { return installation.Server().ApiBase(); }, {}};
  files::ResumableDownload download(context, target, "Quorvel.zip");
  ASSERT_EQ(download.Fetch(nextRun, "versao/1.2.7.0/Quorvel.zip"), files::FetchResult::Complete);
  download.Commit();
  // The next run asks only from 83 MiB and receives the remaining 17 MiB as a 206.
  EXPECT_EQ(Downloads().back(), (Seen{from(cuts[3]), etag, 206, kSize - cuts[3]}));
  EXPECT_EQ(ui.lines, Strings{Resuming("Quorvel.zip", cuts[3])});
  EXPECT_TRUE(HoldsPattern(target, kSize));
  EXPECT_EQ(Leftovers(), Strings{});
}

// One cut in the middle of a package, then the second try under each server's rules.
TEST_F(ResumableDownloadTest, ACutPackageGoesOnOnlyWhereTheServerConfirmsTheSameVersion) {
  const std::string package = Zip(Pattern(0, 300000));
  const std::string changed = Zip(Pattern(5, 300000));
  const std::size_t cut = 120000;
  const char* date = "Tue, 10 Dec 2024 10:00:00 GMT";
  const struct {
    const char* name;
    std::string etag;
    std::string lastModified;
    bool honourRange;
    bool changes;         // the package changes on the server between the tries
    std::string ifRange;  // sent by the second try; empty: the second try starts from zero
    int status;
  } cases[] = {
      {"strong ETag", "\"v1\"", date, true, false, "\"v1\"", 206},
      {"date only", "", date, true, false, date, 206},
      {"weak ETag", "W/\"v1\"", date, true, false, "", 200},
      {"no validator", "", "", true, false, "", 200},
      {"server ignores Range", "\"v1\"", "", false, false, "\"v1\"", 200},
      {"package changed", "\"v1\"", "", true, true, "\"v1\"", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui.lines.clear();
    // An unpacked file of the same size and date counts as current and is not rewritten.
    fs::remove(Path("Caixa.exe"));
    FakeReply later = Body(c.changes ? changed : package, c.changes ? "\"v2\"" : c.etag);
    later.lastModified = c.lastModified;
    later.honourRange = c.honourRange;
    FakeReply first = Body(package, c.etag);
    first.lastModified = c.lastModified;
    first.cuts = {cut};
    // The first request is cut at 120000 bytes and its callback installs the reply the second try
    // will get.
    first.before = [this, later] { Serve(kCaixa, later); };
    Serve(kCaixa, first);
    const std::size_t before = installation.Server().Requests().size();

    EXPECT_TRUE(files::BaixaPacote(context, api, kCaixa, "Caixa.zip", installation.Path()));
    const std::size_t size = c.changes ? changed.size() : package.size();
    const std::vector<Seen> all = Downloads();
    ASSERT_EQ(all.size() - before, 2u);
    EXPECT_EQ(all[before], (Seen{"", "", 200, cut}));
    // For weak ETag and no validator, the second try sends no Range and no If-Range. With a strong
    // ETag it sends "bytes=120000-" with If-Range "v1" and gets size - 120000 bytes. A server
    // ignoring Range, or a package now tagged "v2", answers 200 with the whole body.
    const std::string range = c.ifRange.empty() ? "" : "bytes=" + std::to_string(cut) + "-";
    EXPECT_EQ(all[before + 1],
              (Seen{range, c.ifRange, c.status, c.status == 206 ? size - cut : size}));
    // Going on from the cut only where the server sent the rest.
    EXPECT_EQ(ui.lines,
              (Strings{c.status == 206 ? Resuming("Caixa.zip", cut) : Retrying("Caixa.zip"),
                       Unpacked("Caixa.exe")}));
    // The changed package unpacks to the pattern shifted by 5 bytes, which proves the restarted
    // body replaced the kept part.
    EXPECT_EQ(ReadFile(Path("Caixa.exe")), Pattern(c.changes ? 5 : 0, 300000));
    EXPECT_EQ(Leftovers(), Strings{});
  }
}

// A part that does not continue the kept bytes, and a range past the server's body: the kept
// part is dropped and the package fetched from zero at once, without a further try spent.
TEST_F(ResumableDownloadTest, AKeptPartTheServerDoesNotContinueIsDroppedForAFreshStart) {
  const std::string package = Zip(Pattern(0, 200000));
  const std::size_t cut = 90000;
  FakeReply whole = Body(package, "\"v1\"");
  // This 206 carries 100 bytes with a Content-Range starting at 0 instead of at 90000, so it does
  // not continue the kept part.
  FakeReply wrongPart = Body(package.substr(0, 100), "\"v1\"");
  wrongPart.status = 206;
  wrongPart.honourRange = false;
  wrongPart.headers = {{"Content-Range", "bytes 0-99/" + std::to_string(package.size())}};
  wrongPart.before = [this, whole] { Serve(kCaixa, whole); };
  FakeReply first = Body(package, "\"v1\"");
  first.cuts = {cut};
  first.before = [this, wrongPart] { Serve(kCaixa, wrongPart); };
  Serve(kCaixa, first);
  EXPECT_TRUE(files::BaixaPacote(context, api, kCaixa, "Caixa.zip", installation.Path()));
  const std::string range = "bytes=" + std::to_string(cut) + "-";
  // The kept part was asked from 90000, the wrong part was rejected, and a third request went out
  // without Range.
  EXPECT_EQ(Downloads(),
            (std::vector<Seen>{
                {"", "", 200, cut}, {range, "\"v1\"", 206, 100}, {"", "", 200, package.size()}}));
  // Only one retry line appears: the fresh start after the wrong part counts as no further try.
  EXPECT_EQ(ui.lines, (Strings{Retrying("Caixa.zip"), Unpacked("Caixa.exe")}));

  // A run cut at the same place on every try keeps its part; the server's body then shrinks.
  ui.lines.clear();
  fs::remove(Path("Caixa.exe"));
  first.before = nullptr;
  // Every try, the first included, stops at offset 90000, so resumed tries add nothing and the run
  // fails keeping exactly 90000 bytes.
  first.cuts = {cut, cut, cut, cut};
  Serve(kCaixa, first);
  EXPECT_FALSE(files::BaixaPacote(context, api, kCaixa, "Caixa.zip", installation.Path()));
  EXPECT_EQ(fs::file_size(Path("Caixa.zip") + std::string(files::kPartialSuffix)), cut);
  const std::string shorter = Zip(Pattern(0, 1000));
  ASSERT_LT(shorter.size(), cut);
  Serve(kCaixa, Body(shorter, "\"v1\""));
  const std::size_t before = Downloads().size();
  ui.lines.clear();
  EXPECT_TRUE(files::BaixaPacote(context, api, kCaixa, "Caixa.zip", installation.Path()));
  const std::vector<Seen> all = Downloads();
  // The range from 90000 lies past the shorter body, so the server answers 416 with no bytes, and
  // the package is then fetched whole from zero.
  EXPECT_EQ(std::vector<Seen>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
            (std::vector<Seen>{{range, "\"v1\"", 416, 0}, {"", "", 200, shorter.size()}}));
  // Neither the 416 nor the restart produces a retry or resume line.
  EXPECT_EQ(ui.lines, (Strings{Unpacked("Caixa.exe")}));
  EXPECT_EQ(ReadFile(Path("Caixa.exe")), Pattern(0, 1000));
  EXPECT_EQ(Leftovers(), Strings{});
}

// partShortBy makes the resumed part arrive 10 bytes short of its announced length. The whole
// download is then dropped: the older Caixa.zip stays as it was and no temporary files remain.
TEST_F(ResumableDownloadTest, ABodyOfAnotherLengthThanAnnouncedKeepsNothing) {
  const std::string package = Zip(Pattern(0, 200000));
  FakeReply reply = Body(package, "\"v1\"");
  reply.cuts = {50000};
  reply.partShortBy = 10;
  Serve(kCaixa, reply);
  WriteFile(Path("Caixa.zip"), "older package");
  EXPECT_FALSE(files::BaixaPacote(context, api, kCaixa, "Caixa.zip", installation.Path()));
  EXPECT_EQ(ui.lines,
            (Strings{Resuming("Caixa.zip", 50000),
                     "O arquivo Caixa.zip chegou com " + std::to_string(package.size() - 10) +
                         " de " + std::to_string(package.size()) + " bytes anunciados",
                     "Arquivo não baixado: \"Caixa.zip\""}));
  EXPECT_EQ(ReadFile(Path("Caixa.zip")), "older package");
  EXPECT_EQ(Leftovers(), Strings{});
}

TEST_F(ResumableDownloadTest, TheOperatorsStopEndsTheWaitAndKeepsThePart) {
  // A 10-minute retry base keeps the fetch waiting after the cut, so only the stop can end it in
  // time.
  testsupport::ScopedEnv longWait{"ATUALIZADOR_RETRY_BASE_MS", "600000"};
  FakeReply reply = Body(Pattern(0, 100000), "\"v1\"");
  reply.cuts = {40000};
  Serve("libs/grande.dll", reply);
  const std::string target = Path("grande.dll");
  auto work = std::async(std::launch::async, [&] {
    files::ResumableDownload download(context, target, "grande.dll");
    return download.Fetch(api, "libs/grande.dll");
  });
  const std::string partial = target + std::string(files::kPartialSuffix);
  // Polls for up to 30 s (600 × 50 ms) until the partial holds the 40000 bytes of the cut.
  for (int i = 0; i < 600 && !(fs::exists(partial) && fs::file_size(partial) == 40000); ++i)
    std::this_thread::sleep_for(50ms);
  // The stop comes from this thread while the fetch sleeps in its back-off on the other.
  api.Cancel();
  ASSERT_EQ(work.wait_for(60s), std::future_status::ready) << "the stop was not honoured";
  EXPECT_EQ(work.get(), files::FetchResult::Refused);
  // Only the first request was made, so no further try followed the stop.
  EXPECT_EQ(Downloads().size(), 1u);
  EXPECT_EQ(fs::file_size(partial), 40000u);
  // The client stays stopped until reset, and the next Fetch reuses it.
  api.ResetCancel();

  files::ResumableDownload download(context, target, "grande.dll");
  ASSERT_EQ(download.Fetch(api, "libs/grande.dll"), files::FetchResult::Complete);
  download.Commit();
  // The next fetch asks from 40000 and receives the other 60000 bytes.
  EXPECT_EQ(Downloads().back(), (Seen{"bytes=40000-", "\"v1\"", 206, 60000}));
  EXPECT_TRUE(HoldsPattern(target, 100000));
}

// An unknown name, a refused connection or a refused certificate would fail again: no wait,
// no further try, and only the failure is reported.
TEST_F(ResumableDownloadTest, WhatCannotPassOnASecondTryFailsAtOnce) {
  // A local URL on the port testsupport::RefusedPort() returns, used for a refused connection.
  const std::string refused = "http://127.0.0.1:" + std::to_string(testsupport::RefusedPort());
  {
    const testsupport::ScopedEnv web("ATUALIZADOR_WEB_URL", refused);
    // Removing the ini file makes the start-up downloads fetch it from the refused address.
    fs::remove(Path("Quorvel.ini"));
    files::BaixaArquivosIniciais(context, {});
    EXPECT_EQ(ui.lines, Strings{"Erro ao baixar o arquivo de configurações"});
  }

  testsupport::TestCertificates certificates;
  // A TLS server with test certificates; the client refuses its certificate, giving the second
  // case.
  testsupport::FakeUpdateServer tls(certificates.CertFile(), certificates.KeyFile());
  const struct {
    const char* what;
    std::string base;
  } cases[] = {
      {"refused connection", refused + "/api/V1/"},
      {"refused certificate", tls.ApiBase()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui.lines.clear();
    api::UpdateServerClient unreachable{session.Log(), [&c] { return c.base; }, {}};
    EXPECT_FALSE(
        files::BaixaPacote(context, unreachable, kCaixa, "Caixa.zip", installation.Path()));
    EXPECT_EQ(unreachable.LastCode(), -1);
    // rfind with position 0 tests only whether the message starts with the connection-error
    // prefix.
    EXPECT_EQ(unreachable.LastMessage().rfind("Erro de conexão no servidor\r\n", 0), 0u);
    EXPECT_EQ(ui.lines, Strings{unreachable.LastMessage()});
  }
  // The TLS server recorded no request, so the failure happened before any HTTP exchange.
  EXPECT_EQ(tls.Requests().size(), 0u);
  EXPECT_EQ(Leftovers(), Strings{});
}

// A server busy or failing for now is asked again; one that refuses the file is not, and the
// reason it gives follows its status line.
TEST_F(ResumableDownloadTest, OnlyAReplyThatMayPassIsTriedAgain) {
  const std::string package = Zip(Pattern(0, 50000));
  const std::string failure = "Erro de conexão no servidor\r\n";
  const struct {
    int status;
    const char* body;
    bool retried;
    std::string line;  // the one line of a refusal
  } cases[] = {
      {503, R"({"mensagem":"Em manutenção"})", true, ""},
      {500, "{}", true, ""},
      {502, "<html>Bad Gateway</html>", true, ""},
      {504, "", true, ""},
      {408, "", true, ""},
      {429, "Devagar", true, ""},
      {404, R"({"mensagem":"Pacote inexistente"})", false,
       "Falha na conexão com o servidor\r\nPacote inexistente"},
      {403, R"({"mensagem":"Registro bloqueado"})", false,
       failure + "HTTP/1.1 403 Forbidden\r\nRegistro bloqueado"},
      {410, "Pacote retirado\n", false, failure + "HTTP/1.1 410 Gone\r\nPacote retirado"},
      {501, "{}", false, failure + "HTTP/1.1 501 Not Implemented"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    ui.lines.clear();
    fs::remove(Path("Caixa.exe"));
    const std::size_t before = Downloads().size();
    // The first request gets the status under test; any further request gets the package.
    ServeInTurn(kCaixa, {FakeReply::Json(c.body, c.status), Body(package, "\"v1\"")});

    EXPECT_EQ(files::BaixaPacote(context, api, kCaixa, "Caixa.zip", installation.Path()),
              c.retried);
    const std::vector<Seen> all = Downloads();
    // The first request's recorded bytes are the error body's length, for example 2 for "{}".
    std::vector<Seen> expected = {{"", "", c.status, std::strlen(c.body)}};
    if (c.retried) expected.push_back({"", "", 200, package.size()});
    EXPECT_EQ(std::vector<Seen>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
              expected);
    EXPECT_EQ(ui.lines, (c.retried ? Strings{Retrying("Caixa.zip"), Unpacked("Caixa.exe")}
                                   : Strings{c.line}));
  }

  // A part cut off is kept through a busy reply, and the try after it goes on from the cut.
  ui.lines.clear();
  fs::remove(Path("Caixa.exe"));
  const std::size_t cut = 20000;
  FakeReply first = Body(package, "\"v1\"");
  first.cuts = {cut};
  const std::size_t before = Downloads().size();
  // The 503 in the middle already carries Range and If-Range, so the kept 20000 bytes survive it.
  // The third reply then continues from the cut.
  ServeInTurn(kCaixa, {first, FakeReply::Json("{}", 503), Body(package, "\"v1\"")});
  EXPECT_TRUE(files::BaixaPacote(context, api, kCaixa, "Caixa.zip", installation.Path()));
  const std::string range = "bytes=" + std::to_string(cut) + "-";
  const std::vector<Seen> all = Downloads();
  EXPECT_EQ(std::vector<Seen>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
            (std::vector<Seen>{{"", "", 200, cut},
                               {range, "\"v1\"", 503, 2},
                               {range, "\"v1\"", 206, package.size() - cut}}));
  EXPECT_EQ(ui.lines,
            (Strings{Retrying("Caixa.zip"), Resuming("Caixa.zip", cut), Unpacked("Caixa.exe")}));
  EXPECT_EQ(Leftovers(), Strings{});
}

// The server's Retry-After is waited instead of the back-off of 10 minutes set here: a wait of
// none ends at once.
TEST_F(ResumableDownloadTest, TheServersRetryAfterIsWaitedInsteadOfTheBackOff) {
  const testsupport::ScopedEnv longWait{"ATUALIZADOR_RETRY_BASE_MS", "600000"};
  const std::string package = Zip(Pattern(0, 50000));
  // Retry-After given as a date equal to the server's Date header means a wait of zero.
  const char* date = "Tue, 15 Dec 2099 10:00:00 GMT";
  const std::vector<std::pair<std::string, std::string>> headers[] = {
      {{"Retry-After", "0"}},
      {{"Retry-After", date}, {"Date", date}},
  };
  for (const auto& retryAfter : headers) {
    SCOPED_TRACE(retryAfter.front().second);
    ui.lines.clear();
    fs::remove(Path("Caixa.exe"));
    FakeReply busy = FakeReply::Json("{}", 503);
    busy.headers = retryAfter;
    ServeInTurn(kCaixa, {busy, Body(package, "\"v1\"")});
    auto work = std::async(std::launch::async, [&] {
      return files::BaixaPacote(context, api, kCaixa, "Caixa.zip", installation.Path());
    });
    // After 60 s the wait is taken as the 10-minute back-off; cancelling lets get() return instead
    // of blocking.
    if (work.wait_for(60s) != std::future_status::ready) {
      api.Cancel();
      ADD_FAILURE() << "the back-off was waited, not the Retry-After";
    }
    EXPECT_TRUE(work.get());
    api.ResetCancel();
    EXPECT_EQ(ui.lines, (Strings{Retrying("Caixa.zip"), Unpacked("Caixa.exe")}));
  }
}

TEST(RetryWait, BacksOffFourfoldOrTakesTheServersWordUpToAMinute) {
  using std::chrono::milliseconds;
  // Builds a reply that has a Retry-After only when a number of seconds is given.
  const auto after = [](std::optional<std::int64_t> seconds) {
    api::HttpReply reply;
    if (seconds) reply.retryAfter = std::chrono::seconds(*seconds);
    return reply;
  };
  const struct {
    int retry;
    std::optional<std::int64_t> retryAfter;
    milliseconds base;
    milliseconds wait;
  } cases[] = {
      {0, std::nullopt, 1000ms, 1000ms},
      {1, std::nullopt, 1000ms, 4000ms},
      {2, std::nullopt, 1000ms, 16000ms},
      {1, std::nullopt, 3ms, 12ms},
      {0, 5, 1000ms, 5000ms},
      {2, 5, 1000ms, 5000ms},
      {0, 0, 1000ms, 0ms},
      {0, 3600, 1000ms, 60000ms},
      {0, std::numeric_limits<std::int64_t>::max(), 1000ms, 60000ms},
      // The test setting shortens the server's word as it shortens the back-off.
      {0, 30, 1ms, 30ms},
  };
  for (const auto& c : cases) {
    // Without Retry-After the wait is base × 4^retry, so retry 2 at 1000 ms gives 16000 ms. With
    // Retry-After the retry count is ignored, and the seconds are scaled by base/1000 ms, so 30 s
    // at base 1 ms gives 30 ms. At base 1000 ms the wait is capped at 60000 ms, even for the
    // largest int64.
    EXPECT_EQ(files::RetryWait(c.retry, after(c.retryAfter), c.base), c.wait)
        << c.retry << " " << c.retryAfter.value_or(-1) << " " << c.base.count();
  }
}

// The other downloads of the installation go on from a cut the same way.
TEST_F(ResumableDownloadTest, EssentialFilesTheUpdaterAndStartupFilesGoOnFromACut) {
  const std::size_t cut = 30000;
  auto cutOnce = [&](std::string bytes) {
    FakeReply reply = Body(std::move(bytes), "\"v1\"");
    reply.cuts = {cut};
    return reply;
  };
  const std::string range = "bytes=" + std::to_string(cut) + "-";

  installation.Reply(
      "list", FakeReply::Json(R"([{"name":"novo.dll","path":"libs/novo.dll","file_size":1}])"));
  Serve("libs/novo.dll", cutOnce(Pattern(0, 80000)));
  EXPECT_TRUE(files::CheckEssentialFiles(context, api));
  EXPECT_EQ(ui.lines, (Strings{"Download do arquivo: novo.dll", Resuming("novo.dll", cut)}));
  EXPECT_EQ(Downloads().back(), (Seen{range, "\"v1\"", 206, 80000 - cut}));
  EXPECT_TRUE(HoldsPattern(Path("novo.dll"), 80000));

  ui.lines.clear();
  installation.Reply("versaoatualizador", FakeReply::Json(R"({"versao":"9.9.9.9"})"));
  // The probe answers --version with the announced version, so the checked swap takes it.
  const testsupport::ScopedEnv probeVersion("ATUALIZADOR_PROBE_VERSION", "9.9.9.9");
  // The probe binary's own bytes are served as the new updater, so the swap can run it.
  const std::string updater = ReadFile(ATUALIZADOR_RESTART_PROBE);
  // The cut must fall inside the body for a resume to happen.
  ASSERT_GT(updater.size(), cut);
  Serve("atualizador/atualizador.exe", cutOnce(updater));
  files::DirectReplacement direct;
  files::CheckAtualizacao(context, api, direct);
  EXPECT_EQ(ui.lines, (Strings{"Baixando nova versão do programa atualizador...",
                               Resuming("atualizador.exe", cut), "Salvando arquivo baixado..."}));
  EXPECT_EQ(Downloads().back(), (Seen{range, "\"v1\"", 206, updater.size() - cut}));
  // The resumed bytes end up unchanged in the installation's updater file.
  EXPECT_EQ(ReadFile(Path("atualizador")), updater);

  ui.lines.clear();
  // Removing the file makes BaixaArquivosIniciais fetch it again.
  fs::remove(Path("ssleay32.dll"));
  FakeReply ssl = cutOnce(Pattern(0, 70000));
  // Served under /desktop/, which Downloads counts alongside package downloads.
  installation.Server().Reply("/desktop/ssleay32.dll", ssl);
  files::BaixaArquivosIniciais(context, {});
  EXPECT_EQ(ui.lines, Strings{Resuming("ssleay32.dll", cut)});
  EXPECT_EQ(Downloads().back(), (Seen{range, "\"v1\"", 206, 70000 - cut}));
  EXPECT_TRUE(HoldsPattern(Path("ssleay32.dll"), 70000));
  EXPECT_EQ(Leftovers(), Strings{});
}

}  // namespace
