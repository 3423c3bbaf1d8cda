// The connection over WinHTTP against the fixture server (tests/tools/HttpFixtureServer.cpp),
// started beside the tests: ATUALIZADOR_FIXTURE_HTTP and ATUALIZADOR_FIXTURE_HTTPS give its
// origins ("http://127.0.0.1:PORT", "https://localhost:PORT"), ATUALIZADOR_FIXTURE_CA its
// authority's PEM file as a Windows path.
// Before anything that includes windows.h, which would bring the older sockets header.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/HttpSession.h"
#include "platform/win/WideText.h"

namespace {

// Reads the variable through the wide-character API and narrows it with platform::win::Narrow. An
// unset variable gives an empty string, which SetUp then reports.
std::string Variable(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value ? platform::win::Narrow(value) : std::string();
}

// The body the fixture serves at /json, and at the end of each redirection chain the tests follow.
// Replies are compared with it byte for byte.
constexpr const char* kJson = R"({"versao":"1.2.7.0"})";

// An authority of the same name as the fixture's, with a key of its own.
constexpr const char* kOtherAuthority =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBkzCCATmgAwIBAgIURum2TnCfFBHFiL1Jj8+vJxveMHcwCgYIKoZIzj0EAwIw\n"
    "HjEcMBoGA1UEAwwTQXV0b3JpZGFkZSBkZSB0ZXN0ZTAgFw0yNjEyMTMwODMzNDJa\n"
    "GA8yMTI2MTExOTA4MzM0MlowHjEcMBoGA1UEAwwTQXV0b3JpZGFkZSBkZSB0ZXN0\n"
    "ZTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABFquCFQibdpRW52g7BDXNMXiAbRn\n"
    "7qNHwNzi5jaSJGgmzKHm0yxx8SgkZVSf0B6cXhfQQN3GQwsrnOwGk2LRRrejUzBR\n"
    "MB0GA1UdDgQWBBTTwpBm13Tx523C3Uapz0WpDyxE8zAfBgNVHSMEGDAWgBTTwpBm\n"
    "13Tx523C3Uapz0WpDyxE8zAPBgNVHRMBAf8EBTADAQH/MAoGCCqGSM49BAMCA0gA\n"
    "MEUCIQDed/ior9fOskUIYWLRjI62IBPBxpY4N/akaYHLf+jBsgIgMPYP7cvqk9Nh\n"
    "R4KhEUFyHCCveYLmTFS5N+Nn5C+QufM=\n"
    "-----END CERTIFICATE-----\n";

// A PEM file in the temporary folder for the life of the object.
class TempPem {
 public:
  // The content is written in binary mode so its line endings reach the file unchanged. The
  // unnamed stream is flushed and closed at the end of the statement, before any session reads the
  // file.
  TempPem(const std::string& name, const std::string& content)
      : path_(std::filesystem::temp_directory_path() / name) {
    std::ofstream(path_, std::ios::binary) << content;
  }
  // Uses the error_code overload so that a failed removal never throws from a destructor.
  ~TempPem() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  // Narrows the wide path to the same form Trusting puts into HttpSettings::extraCaFile.
  std::string Path() const { return platform::win::Narrow(path_.wstring()); }

 private:
  std::filesystem::path path_;
};

// Each test gets its three origins from the environment. Member initializers run before SetUp, so
// SetUp can check them.
class WinHttpSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT in SetUp skips the test body, so no test builds a URL such as "/json" with an
    // empty origin.
    ASSERT_FALSE(http.empty() || https.empty() || ca.empty())
        << "ATUALIZADOR_FIXTURE_HTTP, ATUALIZADOR_FIXTURE_HTTPS and ATUALIZADOR_FIXTURE_CA name "
           "the fixture server";
  }

  // Settings that add the given PEM file as an extra authority. Every other field keeps its
  // default, and tests change only what they set afterwards.
  static api::HttpSettings Trusting(const std::string& caFile) {
    api::HttpSettings settings;
    settings.extraCaFile = caFile;
    return settings;
  }

  const std::string http = Variable(L"ATUALIZADOR_FIXTURE_HTTP");
  const std::string https = Variable(L"ATUALIZADOR_FIXTURE_HTTPS");
  const std::string ca = Variable(L"ATUALIZADOR_FIXTURE_CA");
};

// Both origins share one session, so a plain request and a TLS request must also work one after
// the other on it.
TEST_F(WinHttpSessionTest, GetGivesTheStatusAndBody) {
  api::HttpSession session(Trusting(ca));
  for (const std::string& origin : {http, https}) {
    SCOPED_TRACE(origin);
    const api::HttpReply reply = session.Get(origin + "/json", nullptr);
    EXPECT_TRUE(reply.statusReceived);
    EXPECT_FALSE(reply.failed) << reply.failure;
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.body, kJson);
  }
}

// Default settings are enough here because the plain origin needs no authority. The 404 is a
// received status but still a failed reply: failure holds the status line, reason holds a separate
// text from the fixture, and body stays empty.
TEST_F(WinHttpSessionTest, AFailingStatusIsAFailedRequestWithItsStatusLineAndReason) {
  api::HttpSession session({});
  const api::HttpReply reply = session.Get(http + "/missing", nullptr);
  EXPECT_TRUE(reply.statusReceived);
  EXPECT_TRUE(reply.failed);
  EXPECT_FALSE(api::MayPassOnRetry(reply));
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.failure, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(reply.reason, "Arquivo inexistente");
  EXPECT_EQ(reply.body, "");
}

// A port nobody listens on: connecting is refused, and would be refused again.
TEST_F(WinHttpSessionTest, ARefusedConnectionIsNotWorthAnotherTry) {
  // Finds a free loopback port. Binding to port 0 lets the system pick one, getsockname reads it
  // back, and closing the socket leaves that port with no listener. Winsock is started only for
  // this probe and ended before the session runs.
  WSADATA data;
  ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
  const SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(probe, INVALID_SOCKET);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  const bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                     ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  EXPECT_EQ(::closesocket(probe), 0);
  EXPECT_EQ(::WSACleanup(), 0);
  // The assertion comes after cleanup, so even a failed bind still closes the socket and ends
  // Winsock.
  ASSERT_TRUE(bound);

  api::HttpSession session({});
  const api::HttpReply reply =
      session.Get("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/json", nullptr);
  EXPECT_FALSE(reply.statusReceived);
  EXPECT_TRUE(reply.failed);
  // NoConnection differs from the Cut and TimedOut breakdowns; in these tests only those two pass
  // MayPassOnRetry.
  EXPECT_EQ(reply.breakdown, api::Breakdown::NoConnection);
  EXPECT_FALSE(api::MayPassOnRetry(reply));
}

// /redirect/N answers with N redirections in a row. Under a limit L, a chain with N <= L ends at
// the JSON with 200, while N = L + 1 leaves the last 302 as the reply. For example, {3, 2, 302}
// follows two redirections and returns the third 302 as a failed reply, with its status line as
// failure. {1, 0, 302} shows that a limit of zero follows none.
TEST_F(WinHttpSessionTest, RedirectionsAreFollowedUpToTheLimitAndTheNextReplyCounts) {
  const struct {
    int redirections;
    long limit;
    int status;
  } cases[] = {
      {14, 14, 200}, {15, 14, 302}, {2, 2, 200}, {3, 2, 302}, {1, 0, 302},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.redirections) + " of " + std::to_string(c.limit));
    api::HttpSettings settings = Trusting(ca);
    settings.maxRedirects = c.limit;
    // Each case gets a fresh session so its limit stands alone, and both origins run under that
    // same limit.
    api::HttpSession session(settings);
    for (const std::string& origin : {http, https}) {
      const api::HttpReply reply =
          session.Get(origin + "/redirect/" + std::to_string(c.redirections), nullptr);
      EXPECT_TRUE(reply.statusReceived) << reply.failure;
      EXPECT_EQ(reply.status, c.status);
      EXPECT_EQ(reply.failed, c.status != 200);
      EXPECT_EQ(reply.body, c.status == 200 ? kJson : "");
      EXPECT_EQ(reply.failure, c.status == 302 ? "HTTP/1.1 302 Found" : "");
    }
  }
}

// Success on both paths shows that a relative target is resolved against the URL that redirected.
// It also shows that an absolute target may change server and scheme inside one session.
TEST_F(WinHttpSessionTest, ARedirectionIsTakenAgainstTheAddressItCameFrom) {
  api::HttpSession session(Trusting(ca));
  // A target beside the redirecting path, and one on the other server (and scheme).
  for (const char* path : {"/relative/go", "/elsewhere"}) {
    for (const std::string& origin : {http, https}) {
      SCOPED_TRACE(origin + path);
      const api::HttpReply reply = session.Get(origin + path, nullptr);
      EXPECT_FALSE(reply.failed) << reply.failure;
      EXPECT_EQ(reply.body, kJson);
    }
  }
}

TEST_F(WinHttpSessionTest, TheServerCertificateIsVerified) {
  // Shared checks for a refused TLS handshake: no status came, status stays -1, and the failure
  // has text. A retry is not expected to help, since the same certificate would be refused again.
  const auto refused = [](const api::HttpReply& reply) {
    EXPECT_FALSE(reply.statusReceived);
    EXPECT_TRUE(reply.failed);
    EXPECT_FALSE(api::MayPassOnRetry(reply));
    EXPECT_EQ(reply.status, -1);
    EXPECT_FALSE(reply.failure.empty());
  };
  // Without the fixture's authority, its certificate comes from nobody known.
  api::HttpSession untrusting({});
  refused(untrusting.Get(https + "/json", nullptr));

  api::HttpSession trusting(Trusting(ca));
  EXPECT_EQ(trusting.Get(https + "/json", nullptr).body, kJson);
  // The authority does not make a certificate good for another name.
  std::string byAddress = https;
  // Replaces the 9 characters of "localhost" with the loopback address, keeping scheme and port,
  // so the certificate is checked against a name it was not issued for. find relies on the HTTPS
  // origin holding "localhost".
  byAddress.replace(byAddress.find("localhost"), 9, "127.0.0.1");
  refused(trusting.Get(byAddress + "/json", nullptr));

  // An authority file that does not exist fails the request instead of being skipped, and the
  // failure names the path.
  api::HttpSession missingCa(Trusting("C:/nao/existe/ca.pem"));
  const api::HttpReply missing = missingCa.Get(https + "/json", nullptr);
  refused(missing);
  EXPECT_NE(missing.failure.find("C:/nao/existe/ca.pem"), std::string::npos) << missing.failure;

  // Another authority lets no unknown one through.
  const TempPem other("atualizador-outra-autoridade.pem", kOtherAuthority);
  // kOtherAuthority has the fixture authority's name but not its key. If trust matched by name
  // alone, this request would wrongly succeed.
  api::HttpSession trustingOther(Trusting(other.Path()));
  refused(trustingOther.Get(https + "/json", nullptr));

  // A file with no certificate in it also fails the request, and the failure says it holds no
  // certificates.
  const TempPem notPem("atualizador-sem-certificado.pem", "nenhum certificado aqui\n");
  api::HttpSession unreadable(Trusting(notPem.Path()));
  const api::HttpReply noCertificate = unreadable.Get(https + "/json", nullptr);
  refused(noCertificate);
  EXPECT_NE(noCertificate.failure.find("não contém certificados"), std::string::npos)
      << noCertificate.failure;
}

// With a sink, the body goes there and reply.body stays empty. Each event reports status 200, the
// declared length and a strictly growing workCount; the last count equals the total, 4 << 20 =
// 4194304 bytes. Requiring more than one event makes the growth visible across pieces.
TEST_F(WinHttpSessionTest, ABodyGoesToTheSinkWithProgressEvents) {
  api::HttpSession session(Trusting(ca));
  std::vector<api::WorkEvent> events;
  session.onWork = [&](const api::WorkEvent& event) { events.push_back(event); };
  api::MemorySink sink;
  const api::HttpReply reply = session.Get(https + "/large", &sink);
  EXPECT_FALSE(reply.failed) << reply.failure;
  EXPECT_TRUE(reply.body.empty());
  constexpr std::int64_t kSize = 4 << 20;
  EXPECT_EQ(static_cast<std::int64_t>(sink.data.size()), kSize);
  ASSERT_GT(events.size(), 1u);
  std::int64_t before = 0;
  for (const api::WorkEvent& event : events) {
    EXPECT_EQ(event.status, 200);
    EXPECT_EQ(event.contentLength, kSize);
    EXPECT_EQ(event.transferEncoding, "");
    EXPECT_GT(event.workCount, before);
    before = event.workCount;
  }
  EXPECT_EQ(events.back().workCount, kSize);

  events.clear();
  // A chunked reply declares no length, so contentLength is -1 and transferEncoding is "chunked".
  // With no sink, the body lands in reply.body.
  const api::HttpReply chunked = session.Get(http + "/chunked", nullptr);
  EXPECT_EQ(chunked.body, kJson);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().transferEncoding, "chunked");
  EXPECT_EQ(events.back().contentLength, -1);
}

// /cut ends the body early. The reply is then a Cut worth another try, with status -1 and
// statusReceived false, even though up to 5000 bytes may already be in the sink.
TEST_F(WinHttpSessionTest, ABodyCutShortIsACutWorthAnotherTry) {
  api::HttpSession session({});
  api::MemorySink sink;
  const api::HttpReply reply = session.Get(http + "/cut", &sink);
  EXPECT_FALSE(reply.statusReceived);
  EXPECT_TRUE(reply.failed);
  EXPECT_EQ(reply.breakdown, api::Breakdown::Cut);
  EXPECT_TRUE(api::MayPassOnRetry(reply));
  EXPECT_EQ(reply.status, -1);
  EXPECT_LE(sink.data.size(), 5000u);
  // The connection is good for the next request.
  EXPECT_EQ(session.Get(http + "/json", nullptr).body, kJson);
}

// With a one-second stall time and a path that sends nothing, the request ends as TimedOut, worth
// a retry. The failure gives the stall time in seconds.
TEST_F(WinHttpSessionTest, AStalledReplyEndsAfterTheStallTime) {
  api::HttpSettings settings;
  settings.stallTimeout = std::chrono::seconds(1);
  api::HttpSession session(settings);
  const api::HttpReply reply = session.Get(http + "/stall", nullptr);
  EXPECT_FALSE(reply.statusReceived);
  EXPECT_TRUE(reply.failed);
  EXPECT_EQ(reply.breakdown, api::Breakdown::TimedOut);
  EXPECT_TRUE(api::MayPassOnRetry(reply));
  EXPECT_EQ(reply.failure, "Nenhum dado recebido do servidor em 1 segundos");
}

// A first full fetch gives the body and its size. Resuming from 1000 with the matching etag
// "\"v1\"" then brings a 206 carrying only the bytes from 1000 on. Events report rangeFirst 1000,
// rangeLast size - 1 and the complete length; with a 5000-byte body, rangeLast is 4999 and the
// sink holds 4000 bytes.
TEST_F(WinHttpSessionTest, ResumeAsksForTheRestOfTheSameVersion) {
  api::HttpSession session(Trusting(ca));
  api::MemorySink whole;
  ASSERT_FALSE(session.Get(https + "/resumable", &whole).failed);
  const std::int64_t size = static_cast<std::int64_t>(whole.data.size());

  std::vector<api::WorkEvent> events;
  session.onWork = [&](const api::WorkEvent& event) { events.push_back(event); };
  const api::ResumeFrom resume{1000, "\"v1\""};
  api::MemorySink rest;
  const api::HttpReply partial = session.Get(https + "/resumable", &rest, &resume);
  EXPECT_FALSE(partial.failed) << partial.failure;
  EXPECT_EQ(partial.status, 206);
  EXPECT_EQ(rest.data, whole.data.substr(1000));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().etag, "\"v1\"");
  EXPECT_EQ(events.back().rangeFirst, 1000);
  EXPECT_EQ(events.back().rangeLast, size - 1);
  EXPECT_EQ(events.back().completeLength, size);

  // Another version on the server: the whole body again.
  const api::ResumeFrom stale{1000, "\"v0\""};
  api::MemorySink again;
  // An etag the server no longer has brings a full 200 instead, and the sink receives the whole
  // body from its start.
  const api::HttpReply full = session.Get(https + "/resumable", &again, &stale);
  EXPECT_EQ(full.status, 200);
  EXPECT_EQ(again.data, whole.data);
}

TEST_F(WinHttpSessionTest, CancelFromAnotherThreadEndsTheTransfer) {
  api::HttpSession session({});
  std::promise<void> started;
  bool told = false;
  // std::exchange on told sets the promise only once: at the first event, or, if no event came,
  // after Get returns. Either way the canceller is never left waiting and join cannot hang.
  session.onWork = [&](const api::WorkEvent&) {
    if (!std::exchange(told, true)) started.set_value();
  };
  // The future is moved in through an init capture because a future cannot be copied. The thread
  // calls Cancel only once bytes are flowing, so the cancel lands in the middle of the transfer.
  std::thread canceller([&session, arrived = started.get_future()] {
    arrived.wait();
    session.Cancel();
  });
  // The trickling body takes most of a minute; cancelled, it ends at its next piece.
  api::MemorySink sink;
  const api::HttpReply reply = session.Get(http + "/trickle", &sink);
  if (!std::exchange(told, true)) started.set_value();  // no byte came: the canceller goes too
  canceller.join();
  EXPECT_TRUE(reply.failed);
  EXPECT_EQ(reply.breakdown, api::Breakdown::Canceled);
  EXPECT_FALSE(api::MayPassOnRetry(reply));
  EXPECT_EQ(reply.failure, api::kCanceledTransfer);
  // Less than 1 MiB reached the sink, so the trickle stopped long before its end.
  EXPECT_LT(sink.data.size(), std::size_t{1} << 20);

  // Later requests fail at once until the cancel is taken back.
  EXPECT_EQ(session.Get(http + "/json", nullptr).failure, api::kCanceledTransfer);
  // ResetCancel clears the cancel, so the same session serves requests again.
  session.ResetCancel();
  EXPECT_EQ(session.Get(http + "/json", nullptr).body, kJson);
}

}  // namespace
