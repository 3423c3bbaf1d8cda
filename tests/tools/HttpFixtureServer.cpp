// The server the Windows tests of the HTTP connection talk to: the same routes over HTTP and over
// HTTPS (a certificate for "localhost" from an authority of its own). It prints
// "http_port https_port ca_file" on its first line and runs until it is ended.
//
// Routes: /json, /missing (404 with a "mensagem"), /redirect/N (N redirections, then the JSON
// reply), /relative/go (to "target" beside it, the JSON reply), /elsewhere (to the other
// server's /json), /large (4 MiB with its length), /cut (closes after 5000 of 100000 bytes), /stall
// (head, then nothing for a minute), /trickle (1 MiB, 1 KiB every 50 ms), /resumable (1 MiB,
// ETag "v1", honours Range and If-Range), /chunked (the JSON reply in chunks).
#include <csignal>
#include <iostream>
#include <thread>

#include "FakeUpdateServer.h"

namespace {

using testsupport::FakeReply;
using testsupport::FakeUpdateServer;

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
  stopRequested = 1;
}

// Bytes that show where each one belongs: a shifted piece is seen at once.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return bytes;
}

FakeReply Body(size_t size, FakeReply::Mode mode = FakeReply::Mode::Whole) {
  FakeReply reply;
  reply.body = Pattern(size);
  reply.contentType = "application/octet-stream";
  reply.mode = mode;
  return reply;
}

// elsewhere: the other server's origin.
void Serve(FakeUpdateServer& server, const std::string& elsewhere) {
  const std::string json = R"({"versao":"1.2.7.0"})";
  server.Reply("/json", FakeReply::Json(json));
  server.Reply("/missing", FakeReply::Json(R"({"mensagem":"Arquivo inexistente"})", 404));
  server.Reply("/redirect/0", FakeReply::Json(json));
  for (int n = 1; n <= 20; ++n)
    server.Reply("/redirect/" + std::to_string(n),
                 FakeReply::Redirect("/redirect/" + std::to_string(n - 1)));
  server.Reply("/relative/go", FakeReply::Redirect("target"));
  server.Reply("/relative/target", FakeReply::Json(json));
  server.Reply("/elsewhere", FakeReply::Redirect(elsewhere + "/json"));
  server.Reply("/large", Body(4 << 20));
  FakeReply cut = Body(100000, FakeReply::Mode::CutShort);
  cut.cutAt = 5000;
  server.Reply("/cut", cut);
  FakeReply stall = Body(1000, FakeReply::Mode::Stall);
  stall.stallFor = std::chrono::minutes(1);
  server.Reply("/stall", stall);
  FakeReply trickle = Body(1 << 20, FakeReply::Mode::Trickle);
  trickle.trickleEvery = std::chrono::milliseconds(50);
  server.Reply("/trickle", trickle);
  FakeReply resumable = Body(1 << 20);
  resumable.etag = "\"v1\"";
  server.Reply("/resumable", resumable);
  FakeReply chunked = FakeReply::Json(json);
  chunked.mode = FakeReply::Mode::Chunked;
  server.Reply("/chunked", chunked);
}

}  // namespace

int main() {
  testsupport::TestCertificates certificates("localhost");
  FakeUpdateServer plain;
  FakeUpdateServer secure(certificates.CertFile(), certificates.KeyFile());
  // The certificate names localhost, not the address.
  Serve(plain, "https://localhost:" + std::to_string(secure.Port()));
  Serve(secure, plain.Origin());

  std::signal(SIGTERM, RequestStop);
  std::signal(SIGINT, RequestStop);
  std::cout << plain.Port() << ' ' << secure.Port() << ' ' << certificates.CaFile() << std::endl;
  while (!stopRequested)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}
