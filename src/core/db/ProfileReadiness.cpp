#include "db/ProfileReadiness.h"

#include <ctime>
#include <stdexcept>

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

// Runs a query whose failure is an error of the caller's step.
ResultSet MustQuery(Connection& connection, const std::string& sql) {
  ResultSet rows;
  if (!connection.Query(sql, rows)) throw std::runtime_error(connection.LastError());
  return rows;
}

}  // namespace

Problem ReadinessFacts::Verdict() const {
  if (!(dadosFound && controleFound))
    return "Não existe os bancos de dados ou o servidor está desligado";
  if (!notUpdating) return "Servidor em atualização. Aguarde o término para entrar no sistema.";
  if (!sameDate) return "Data do computador diferente do servidor";
  return std::nullopt;
}

Problem ProfileReadiness::CheckDatabases(const std::string& dados, const std::string& controle) {
  facts_ = ReadinessFacts();
  Connection server;
  // A server that cannot be reached finds no database; the creation below says the rest.
  if (server.Connect(server_)) ReadFacts(server, dados, controle);
  if (!facts_.dadosFound && server.Connected() &&
      prompts_.Confirm("Deseja criar a base de dados?\r\n" + dados)) {
    facts_.dadosFound = CreateDatabase(dados);
  }
  server.Disconnect();
  if (!facts_.controleFound) facts_.controleFound = CreateDatabase(controle);
  return facts_.Verdict();
}

void ProfileReadiness::ReadFacts(Connection& server, const std::string& dados,
                                 const std::string& controle) {
  const ResultSet databases = MustQuery(server, "show databases");
  for (size_t row = 0; row < databases.Rows().size(); ++row) {
    const std::string name = databases.Value(row, "database").value_or("");
    facts_.dadosFound = facts_.dadosFound || text::SameText(name, dados);
    facts_.controleFound = facts_.controleFound || text::SameText(name, controle);
  }
  const ResultSet today = MustQuery(server, "SELECT CURRENT_DATE");
  facts_.sameDate = !today.Empty() && !today.Rows()[0].empty() &&
                    today.Rows()[0][0].value_or("") == ComputerDate(clock_);
  facts_.notUpdating = true;
  // Only a database that exists can be asked for its tables: the server refuses the others.
  if (facts_.dadosFound) ReadVersionTable(server, dados);
}

void ProfileReadiness::ReadVersionTable(Connection& server, const std::string& dados) {
  if (MustQuery(server, "show tables from " + QuoteIdentifier(dados) + " like \"tbl_versao\"")
          .Empty()) {
    return;
  }
  const ResultSet versao =
      MustQuery(server, "SELECT * FROM " + QuoteIdentifier(dados) + ".tbl_versao");
  if (versao.Empty()) return;
  if (versao.ColumnIndex("atualizar") >= 0) {
    int atualizar = 0;
    // NULL or a value that is no number reads as 0, as an integer field gives it.
    if (!text::ParseInt32(versao.Value(0, "atualizar").value_or("0"), atualizar)) atualizar = 0;
    facts_.notUpdating = atualizar == 0;
  }
  if (versao.ColumnIndex("versao") >= 0) facts_.dbVersao = versao.Value(0, "versao").value_or("");
}

bool ProfileReadiness::CreateDatabase(const std::string& database) {
  Connection server;
  if (!server.Connect(server_)) return false;
  std::uint64_t created = 0;
  if (!server.Execute("create database if not exists " + QuoteIdentifier(database), &created))
    throw std::runtime_error(server.LastError());
  // Other stations of the installation connect as root from their own hosts. A server
  // without that account (today's default) refuses; the database is there all the same.
  if (!server.Execute("grant all privileges on *.* to root@'%' with grant option"))
    prompts_.Warning(std::string(kGrantFailed) + "\r\n" + server.LastError());
  return created > 0;
}

}  // namespace db
