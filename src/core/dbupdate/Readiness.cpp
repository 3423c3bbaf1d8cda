#include "dbupdate/Readiness.h"

#include "config/Config.h"

#include <stdexcept>

#include "platform/HostInfo.h"
#include "text/Text.h"

namespace dbupdate {
namespace {

void CreateDatabase(db::Connection& connection, const std::string& name) {
  if (!connection.Execute("create database if not exists " + db::QuoteIdentifier(name) +
                          " CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci")) {
    throw std::runtime_error(connection.LastError());
  }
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
  settings.database = "INFORMATION_SCHEMA";
  settings.characterSet.clear();
  db::Connection server;
  if (!server.Connect(settings)) {
    context.Status("Erro na conexão de banco de dados: " + server.LastError());
  }
  bool dadosFound = false;
  bool controleFound = false;
  db::ResultSet databases;
  if (server.Connected() && server.Query("show databases", databases)) {
    for (const db::ResultSet::Row& row : databases.Rows()) {
      const std::string name = row.empty() ? std::string() : row[0].value_or("");
      dadosFound = dadosFound || text::SameText(name, dados);
      controleFound = controleFound || text::SameText(name, controle);
    }
  }
  if (createDatabase && !(dadosFound && controleFound) &&
      context.Ui().Confirm("Banco de dados não existe. Deseja criá-lo?")) {
    context.Status("Criando o banco de dados: " + dados);
    if (!dadosFound) CreateDatabase(server, dados);
    context.Status("Criando o banco de dados: " + controle);
    if (!controleFound) CreateDatabase(server, controle);
    if (CheckDatabase(context, conexao, false)) {
      context.Status("Bancos criados");
      dadosFound = controleFound = true;
    }
  }
  return dadosFound && controleFound;
}

bool LeVersaoBanco(session::RunContext& context, DatabaseConnections& connections,
                   const std::string& conexao, std::string& registro, std::string& versao) {
  registro.clear();
  versao.clear();
  if (!connections.ConnectTo(conexao, ServerType::Dados)) return false;
  const ScopedDisconnect disconnect(connections, ServerType::Dados);
  db::Connection& dados = *connections.Get(ServerType::Dados);
  db::ResultSet registroRows;
  db::ResultSet versaoRows;
  if (!dados.Query("select * from tbl_registro", registroRows) ||
      !dados.Query("select versao from tbl_versao", versaoRows)) {
    return false;
  }
  if (!registroRows.Empty()) registro = registroRows.Value(0, "codigo").value_or("");
  if (!versaoRows.Empty()) versao = versaoRows.Value(0, "versao").value_or("");
  if (text::Trim(versao).empty()) {
    context.Status("NÃO FOI POSSÍVEL BUSCAR A VERSÃO DO BANCO DE DADOS.");
  }
  return !versao.empty();
}

std::vector<std::string> EstacoesConectadas(const db::ResultSet& processList,
                                            const std::string& nomeComputador,
                                            const std::string& ipLocal) {
  std::vector<std::string> stations;
  for (size_t row = 0; row < processList.Rows().size(); ++row) {
    const std::string database = processList.Value(row, "db").value_or("");
    if (!text::SameText(database, "controle") && !text::SameText(database, "shop")) continue;
    const std::string host = processList.Value(row, "host").value_or("");
    const auto colon = host.find(':');
    const std::string station = colon == std::string::npos ? std::string() : host.substr(0, colon);
    if (text::SameText(station, nomeComputador) || text::SameText(station, ipLocal)) continue;
    if (text::LowerCase(station) == "localhost") continue;
    stations.push_back(station);
  }
  return stations;
}

bool ConexoesAtivas(session::RunContext& context, DatabaseConnections& connections,
                    const std::string& conexao) {
  if (!connections.ConnectTo(conexao, ServerType::Dados)) return false;
  const ScopedDisconnect disconnect(connections, ServerType::Dados);
  db::Connection& dados = *connections.Get(ServerType::Dados);
  db::ResultSet processList;
  if (!dados.Query("show full processlist", processList)) {
    throw std::runtime_error(dados.LastError());
  }
  const std::vector<std::string> stations =
      EstacoesConectadas(processList, GetNomeComputador(), GetIPLocal());
  if (stations.size() < 2) return false;
  context.Status("ESTAÇÕES CONECTADAS:");
  std::string names;
  for (const std::string& station : stations)
    names += station + "\r\n";
  context.Status(names);
  return true;
}

}  // namespace dbupdate
