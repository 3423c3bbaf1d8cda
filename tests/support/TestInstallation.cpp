/*
 * Builds a complete test installation: member ScopedEnvs point the settings home, the vendor web
 * address and the page pause at the fixture, and the constructor writes the ini, the two libraries
 * and the fake server's start-up replies. The environment members depend on home_ and server_
 * being declared before them, since members are built in declaration order. Each ini writer
 * replaces the whole file.
 */
#include "TestInstallation.h"

#include "MariaDbServer.h"
#include "session/Version.h"

namespace testsupport {

TestInstallation::TestInstallation()
    : xdg_("XDG_CONFIG_HOME", home_.Path()),
      web_("ATUALIZADOR_WEB_URL", server_.Origin()),
      pause_("ATUALIZADOR_PAGE_PAUSE_MS", "0") {
  WriteIni();
  // Both libraries exist, so a start-up that checks for them finds them.
  WriteFile(install_.Path() + "libeay32.dll", "lib");
  WriteFile(install_.Path() + "ssleay32.dll", "lib");
  // The reported updater version equals the built one, so the start-up finds no newer updater.
  Reply("versaoatualizador",
        FakeReply::Json(std::string(R"({"versao":")") + session::kVersaoAtualizador + "\"}"));
  Reply("update/maxversao",
        FakeReply::Json(std::string(R"({"versao":")") + kVersaoDisponivel + "\"}"));
  // The essential files are in place: the one listed is never fetched.
  Reply("list",
        FakeReply::Json(R"([{"name":"libeay32.dll","path":"libs/libeay32.dll","file_size":3}])"));
}

void TestInstallation::WriteIni(const std::string& profiles) {
  // Lines end in "\r\n"; the Sistema section with the fake API base always comes first, followed
  // by the given profile sections.
  WriteFile(install_.Path() + "Quorvel.ini",
            "[Sistema]\r\nServer=" + server_.ApiBase() + "\r\n" + profiles);
}

void TestInstallation::WriteDatabaseProfile(const std::string& profile, const std::string& dados,
                                            const std::string& controle) {
  // The profile gets the host and port of the shared MariaDB server; Matriz follows so the ini
  // also has a central profile.
  WriteIni("[" + profile + "]\r\nServidor=" + MariaDbServer::Host() +
           "\r\nPorta=" + std::to_string(MariaDbServer::Port()) + "\r\nAlias=" + dados +
           "\r\nControleAlias=" + controle + "\r\n[Matriz]\r\nServidor=bd2.velmora.com.br\r\n");
}

void TestInstallation::Reply(const std::string& endpoint, FakeReply reply) {
  // Endpoints are given without the API prefix, which is added here, e.g. "update/ativo" becomes
  // "/api/V1/update/ativo".
  server_.Reply("/api/V1/" + endpoint, std::move(reply));
}

}  // namespace testsupport
