/*
 * Checks whether a profile is ready to be updated. CheckDatabase asks the server, through
 * INFORMATION_SCHEMA, whether both databases exist and may create the missing ones. LeVersaoBanco
 * reads the installation code and the version over the data connection. EstacoesConectadas filters
 * a process list down to other stations, and ConexoesAtivas fetches that list and reports what it
 * finds. The two functions that use DatabaseConnections open the data connection, and
 * ScopedDisconnect closes it again on every return, including throws.
 */
#include "dbupdate/Readiness.h"

#include "config/Config.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/HostInfo.h"
#include "text/Text.h"

namespace dbupdate {
namespace {

[[nodiscard]] bool CreateDatabase(session::RunContext& context, db::Connection& connection,
                                  const std::string& name) {
  // "if not exists" leaves a database that is already there untouched. The name goes through
  // QuoteIdentifier.
  if (connection.Execute("create database if not exists " + db::QuoteIdentifier(name) +
                         " CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci")) {
    return true;
  }
  context.Status("Não foi possível criar o banco de dados " + name + ": " + connection.LastError());
  return false;
}

// Whether a host as the server shows it is an address of this machine's loopback interface
// (127.0.0.0/8, ::1, and those IPv4 addresses mapped into IPv6).
bool IsLoopbackAddress(std::string address) {
  const std::string mapped = "::ffff:";
  if (text::LowerCase(address.substr(0, mapped.size())) == mapped) address.erase(0, mapped.size());
  if (address == "::1") return true;
  unsigned parts[4];
  char end = 0;
  if (std::sscanf(address.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3],
                  &end) != 4) {
    return false;
  }
  // %u accepts values above 255, so every part is range-checked here.
  return parts[0] == 127 && parts[1] < 256 && parts[2] < 256 && parts[3] < 256;
}

// The server as the operator can look it up: host and port, the client's defaults filled in.
std::string ServerAddress(const db::ConnectionSettings& settings) {
  constexpr unsigned kDefaultPort = 3306;
  // An empty host is shown as "localhost", and a port of 0 as 3306, the client's default.
  return (settings.host.empty() ? std::string("localhost") : settings.host) + ", porta " +
         std::to_string(settings.port > 0 ? settings.port : kDefaultPort);
}

}  // namespace

std::string GetNomeComputador() {
  return platform::ComputerName();
}

std::string GetIPLocal() {
  return platform::LocalIPv4();
}

bool CheckDatabase(session::RunContext& context, const std::string& conexao, bool createDatabase) {
  config::Config* config = context.Session().Config();
  const db::ConnectionSettings profile = ProfileSettings(config, conexao, ServerType::Dados);
  const std::string dados = profile.database;
  const std::string controle = ProfileSettings(config, conexao, ServerType::Controle).database;

  db::ConnectionSettings settings = profile;
  // A connection to INFORMATION_SCHEMA succeeds even when neither profile database exists yet.
  settings.database = "INFORMATION_SCHEMA";
  settings.characterSet.clear();
  db::Connection server;
  // Without an answer from the server nothing is known of its databases, so none is offered
  // for creation.
  if (!server.Connect(settings)) {
    context.Status("Não foi possível conectar ao servidor de banco de dados " +
                   ServerAddress(profile) + ".");
    context.Status("Erro na conexão de banco de dados: " + server.LastError());
    return false;
  }
  bool dadosFound = false;
  bool controleFound = false;
  db::ResultSet databases;
  // If "show databases" fails, neither database is found, so both count as missing.
  if (server.Query("show databases", databases)) {
    for (const db::ResultSet::Row& row : databases.Rows()) {
      // A row with no cells, or a null first cell, gives an empty name; names are compared without
      // regard to ASCII case.
      const std::string name = row.empty() ? std::string() : row[0].value_or("");
      dadosFound = dadosFound || text::SameText(name, dados);
      controleFound = controleFound || text::SameText(name, controle);
    }
  }
  // The operator is asked only when creation is allowed and at least one of the two databases is
  // missing.
  if (createDatabase && !(dadosFound && controleFound) &&
      context.Ui().Confirm("Banco de dados não existe. Deseja criá-lo?")) {
    context.Status("Criando o banco de dados: " + dados);
    // Only the missing ones are created, and the first failure ends the check with false.
    if (!dadosFound && !CreateDatabase(context, server, dados)) return false;
    context.Status("Criando o banco de dados: " + controle);
    if (!controleFound && !CreateDatabase(context, server, controle)) return false;
    // The recheck passes false, so it asks nothing and cannot recurse again. Only when it finds
    // both databases are they marked as found; otherwise the result stays false.
    if (CheckDatabase(context, conexao, false)) {
      context.Status("Bancos criados");
      dadosFound = controleFound = true;
    }
  }
  return dadosFound && controleFound;
}

bool LeVersaoBanco(session::RunContext& context, DatabaseConnections& connections,
                   const std::string& conexao, std::string& registro, std::string& versao) {
  // Cleared first, so every failure leaves both outputs empty.
  registro.clear();
  versao.clear();
  if (!connections.ConnectTo(conexao, ServerType::Dados)) return false;
  // The guard is made only after a successful connect, so Get below is never null.
  const ScopedDisconnect disconnect(connections, ServerType::Dados);
  db::Connection& dados = *connections.Get(ServerType::Dados);
  db::ResultSet registroRows;
  db::ResultSet versaoRows;
  if (!dados.Query("select * from tbl_registro", registroRows) ||
      !dados.Query("select versao from tbl_versao", versaoRows)) {
    return false;
  }
  // Only the first row is read, and a null cell gives an empty string.
  if (!registroRows.Empty()) registro = registroRows.Value(0, "codigo").value_or("");
  if (!versaoRows.Empty()) versao = versaoRows.Value(0, "versao").value_or("");
  // The status line is written for a version that is empty or only blanks.
  if (text::Trim(versao).empty()) {
    context.Status("NÃO FOI POSSÍVEL BUSCAR A VERSÃO DO BANCO DE DADOS.");
  }
  return !versao.empty();
}

std::vector<std::string> EstacoesConectadas(const db::ResultSet& processList,
                                            const std::string& nomeComputador,
                                            const std::string& ipLocal,
                                            const std::vector<std::uint64_t>& ownConnections) {
  std::vector<std::string> stations;
  for (size_t row = 0; row < processList.Rows().size(); ++row) {
    const std::string database = processList.Value(row, "db").value_or("");
    // The database names "controle" and "shop" are fixed here, whatever the profile's names are.
    // Rows with no database, such as idle ones, are skipped.
    if (!text::SameText(database, "controle") && !text::SameText(database, "shop")) continue;
    const std::string id = processList.Value(row, "Id").value_or("");
    if (std::any_of(ownConnections.begin(), ownConnections.end(),
                    [&id](std::uint64_t own) { return id == std::to_string(own); })) {
      continue;
    }
    const std::string host = processList.Value(row, "host").value_or("");
    const auto colon = host.rfind(':');
    // The text before the last colon is taken, so "station-01:51234" gives "station-01". A host
    // with no colon gives an empty station, which is still counted.
    const std::string station = colon == std::string::npos ? std::string() : host.substr(0, colon);
    if (text::SameText(station, nomeComputador) || text::SameText(station, ipLocal)) continue;
    // "localhost" is matched in any case, as is a loopback address.
    if (text::LowerCase(station) == "localhost" || IsLoopbackAddress(station)) continue;
    stations.push_back(station);
  }
  return stations;
}

bool ConexoesAtivas(session::RunContext& context, DatabaseConnections& connections,
                    const std::string& conexao, std::vector<std::uint64_t> ownConnections) {
  if (!connections.ConnectTo(conexao, ServerType::Dados)) return false;
  const ScopedDisconnect disconnect(connections, ServerType::Dados);
  db::Connection& dados = *connections.Get(ServerType::Dados);
  db::ResultSet processList;
  if (!dados.Query("show full processlist", processList)) {
    // A refused process list is raised as an error rather than being read as "no stations".
    throw std::runtime_error(dados.LastError());
  }
  // The checking connection's own thread id is added, so it never counts as a station.
  ownConnections.push_back(dados.ThreadId());
  const std::vector<std::string> stations =
      EstacoesConectadas(processList, GetNomeComputador(), GetIPLocal(), ownConnections);
  // Fewer than two stations is not blocking: a list with just one other station gives false.
  if (stations.size() < 2) return false;
  context.Status("ESTAÇÕES CONECTADAS:");
  std::string names;
  for (const std::string& station : stations)
    names += station + "\r\n";
  context.Status(names);
  return true;
}

}  // namespace dbupdate
