// The data module's checks of the profile's databases before it connects.
#include <ctime>
#include <stdexcept>

#include "config/Config.h"
#include "db/ConnectionDM.h"
#include "platform/Clock.h"
#include "platform/LocalTime.h"
#include "text/Text.h"

namespace db {
namespace {

// The computer's date as the server writes CURRENT_DATE ("2024-03-12").
std::string ComputerDate(const platform::Clock& clock) {
  const std::time_t now = std::chrono::system_clock::to_time_t(clock.Now());
  std::tm local{};
  if (!platform::ToLocalTime(now, local)) return std::string();
  char text[16];
  return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d", &local));
}

}  // namespace

bool ConnectionDM::CheckDatabases() {
  bool dadosFound = false;
  bool controleFound = false;
  bool sameDate = false;
  bool notUpdating = false;
  if (!services_.config || !services_.config->IsActive()) return false;
  const std::string conexao = Conexao();
  config::Profiles& profile = services_.config->Conexao();
  const std::string dados = profile.BancoDados(conexao);
  const std::string controle = profile.ControleBancoDados(conexao);

  Connection server;
  if (!server.Connect(InformationSchema(conexao))) lastMessage_ = server.LastError();
  if (server.Connected()) {
    const ResultSet databases = MustQuery(server, "show databases");
    for (size_t row = 0; row < databases.Rows().size(); ++row) {
      const std::string name = databases.Value(row, "database").value_or("");
      dadosFound = dadosFound || text::SameText(name, dados);
      controleFound = controleFound || text::SameText(name, controle);
    }
    const ResultSet today = MustQuery(server, "SELECT CURRENT_DATE");
    sameDate = !today.Empty() && !today.Rows()[0].empty() &&
               today.Rows()[0][0].value_or("") == ComputerDate(services_.clock);
    notUpdating = true;
    // Only a database that exists can be asked for its tables: the server refuses the others.
    if (dadosFound &&
        !MustQuery(server, "show tables from " + QuoteIdentifier(dados) + " like \"tbl_versao\"")
             .Empty()) {
      const ResultSet versao =
          MustQuery(server, "SELECT * FROM " + QuoteIdentifier(dados) + ".tbl_versao");
      if (!versao.Empty()) {
        if (versao.ColumnIndex("atualizar") >= 0) {
          int atualizar = 0;
          // NULL or a value that is no number reads as 0, as an integer field gives it.
          if (!text::ParseInt32(versao.Value(0, "atualizar").value_or("0"), atualizar))
            atualizar = 0;
          notUpdating = atualizar == 0;
        }
        if (versao.ColumnIndex("versao") >= 0) FDBVersao = versao.Value(0, "versao").value_or("");
      }
    }
  }
  if (!dadosFound && server.Connected() &&
      services_.prompts.Confirm("Deseja criar a base de dados?\r\n" + dados)) {
    dadosFound = CreateDatabase(dados);
  }
  server.Disconnect();
  if (!controleFound) controleFound = CreateDatabase(controle);

  if (!(dadosFound && controleFound)) {
    lastMessage_ = "Não existe os bancos de dados ou o servidor está desligado";
    return false;
  }
  bool result = true;
  if (!sameDate) {
    lastMessage_ = "Data do computador diferente do servidor";
    result = false;
  }
  if (!notUpdating) {
    lastMessage_ = "Servidor em atualização. Aguarde o término para entrar no sistema.";
    result = false;
  }
  return result;
}

bool ConnectionDM::CreateDatabase(const std::string& database) {
  if (!services_.config || !services_.config->IsActive()) return false;
  Connection server;
  if (!server.Connect(InformationSchema(Conexao()))) {
    lastMessage_ = server.LastError();
    return false;
  }
  std::uint64_t created = 0;
  if (!server.Execute("create database if not exists " + QuoteIdentifier(database), &created))
    throw std::runtime_error(server.LastError());
  // Other stations of the installation connect as root from their own hosts. A server
  // without that account (today's default) refuses; the database is there all the same.
  if (!server.Execute("grant all privileges on *.* to root@'%' with grant option"))
    services_.prompts.Warning(std::string(kGrantFailed) + "\r\n" + server.LastError());
  return created > 0;
}

}  // namespace db
