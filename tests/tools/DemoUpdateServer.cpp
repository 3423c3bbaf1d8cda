// A local update server for the demo installation: it serves the start-up files and answers
// the update server's requests the way the vendor's server would for an installation that is
// up to date. It prints its port and runs until it is ended.
#include <csignal>
#include <iostream>
#include <thread>

#include "FakeUpdateServer.h"
#include "app/Version.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
  stopRequested = 1;
}

testsupport::FakeReply File(const std::string& bytes) {
  testsupport::FakeReply reply;
  reply.body = bytes;
  reply.contentType = "application/octet-stream";
  return reply;
}

}  // namespace

int main() {
  using testsupport::FakeReply;
  testsupport::FakeUpdateServer server;
  server.Reply("/desktop/libeay32.dll", File("demo libeay32"));
  server.Reply("/desktop/ssleay32.dll", File("demo ssleay32"));
  server.Reply("/api/V1/versaoatualizador",
               FakeReply::Json(std::string(R"({"versao":")") + app::kVersaoAtualizador + "\"}"));
  server.Reply("/api/V1/update/ativo", FakeReply::Json(R"({"ativo":true})"));
  server.Reply("/api/V1/update/maxversao", FakeReply::Json(R"({"versao":"1.2.7.0"})"));
  server.Reply("/api/V1/list",
               FakeReply::Json(R"([{"name":"libeay32.dll","path":"libs/libeay32.dll","file_size":13}])"));

  std::signal(SIGTERM, RequestStop);
  std::signal(SIGINT, RequestStop);
  std::cout << server.Port() << std::endl;
  while (!stopRequested)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}
