#pragma once

#include <string>

#include "FakeUpdateServer.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace testsupport {

// An installation folder wired to its own fake update server: "Quorvel.ini" whose "Server"
// is the fake server's API, the two start-up libraries present, the vendor web address and
// the user settings pointing at private places. The server answers the start-up requests
// (the updater's own version, so no self-update, and kVersaoDisponivel) and lists essential
// files that are all in place.
class TestInstallation {
 public:
  static constexpr const char* kVersaoDisponivel = "1.2.7.0";
  // The profiles every test installation has: Loja on this machine, Matriz on a central
  // server, Filial on a central server's name followed by a port.
  static constexpr const char* kProfiles =
      "[Loja]\r\nServidor=127.0.0.1\r\nAlias=shop\r\nControleAlias=controle\r\n"
      "[Matriz]\r\nServidor=BD2.Velmora.com.br\r\n"
      "[Filial]\r\nServidor=bd2.velmora.com.br:3306\r\n";

  TestInstallation();

  const std::string& Path() const { return install_.Path(); }
  const std::string& SettingsHome() const { return home_.Path(); }
  FakeUpdateServer& Server() { return server_; }

  // Writes "Quorvel.ini": the "Sistema" section with the server, then the given profiles.
  void WriteIni(const std::string& profiles = kProfiles);
  // Writes "Quorvel.ini" with one profile on the private MariaDB server of the test run, whose
  // data and control databases are the given ones, followed by the central profile Matriz.
  void WriteDatabaseProfile(const std::string& profile, const std::string& dados,
                            const std::string& controle);
  // Sets the reply of one API endpoint ("update/ativo").
  void Reply(const std::string& endpoint, FakeReply reply);

 private:
  TempDir install_;
  TempDir home_;
  FakeUpdateServer server_;
  ScopedEnv xdg_;
  ScopedEnv web_;
  ScopedEnv pause_;
};

}  // namespace testsupport
