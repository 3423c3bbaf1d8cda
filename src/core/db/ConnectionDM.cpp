#include "db/ConnectionDM.h"

#include <charconv>
#include <exception>
#include <stdexcept>

#include "config/Config.h"
#include "config/SystemEmpresa.h"
#include "log/Logs.h"

namespace db {
namespace {

constexpr const char* kLogOrigin = "ConnectionD";

// Where a connection goes, for the trace: never its password.
std::string Target(const ConnectionSettings& settings) {
  return settings.user + "@" + settings.host + ":" + std::to_string(settings.port) + "/" +
         settings.database;
}

}  // namespace

ConnectionDM::ConnectionDM(ConnectionDMServices services, std::optional<std::string> conexao)
    : services_(services), conexao_(std::move(conexao)), trace_(services.files, services.clock) {
  for (Connection* connection :
       {&ZConnection, &ZConnectionControle, &ZConnectionVersao, &ZConnectionRegistro}) {
    connection->SetStatementTrace([this](std::string_view sql) { trace_.Add(sql); });
  }
  try {
    DataModuleCreate();
  } catch (const std::exception& error) {
    // As the application's error box would: the data module stays, with what was done, and
    // whoever reads LastMessage() learns why it did not connect.
    lastMessage_ = error.what();
    services_.prompts.Error(lastMessage_);
  }
}

ConnectionDM::~ConnectionDM() {
  FSQLDefs.reset();
  queries_.reset();
  timerEnabled_ = false;
  timerCreated_ = false;
  try {
    for (Connection* connection :
         {&ZConnection, &ZConnectionControle, &ZConnectionVersao, &ZConnectionRegistro}) {
      Disconnect(*connection);
    }
  } catch (const std::exception&) {
    // Only the diagnostic log can fail here, and nobody is left to be told.
  }
}

void ConnectionDM::Log(const std::string& text) {
  services_.log.RegistrarLog(kLogOrigin, text, logging::LogType::Info, false);
}

std::string ConnectionDM::Conexao() const {
  return conexao_ ? *conexao_ : services_.config->Usuario().ConexaoSelecionada();
}

ConnectionSettings ConnectionDM::InformationSchema(const std::string& conexao) const {
  ConnectionSettings settings =
      ProfileConnection(services_.config->Conexao(), conexao, ProfileDatabase::Dados);
  settings.database = "INFORMATION_SCHEMA";
  return settings;
}

ResultSet ConnectionDM::MustQuery(Connection& connection, const std::string& sql) {
  ResultSet rows;
  if (!connection.Query(sql, rows)) throw std::runtime_error(connection.LastError());
  return rows;
}

void ConnectionDM::DataModuleCreate() {
  tentativa_ = 0;
  Log("Connection create");
  if (!services_.config || !services_.config->IsActive())
    throw std::runtime_error(kConfigNotInitialised);
  if (!CheckDatabases()) return;

  const std::string conexao = Conexao();
  config::Profiles& profile = services_.config->Conexao();
  Log("Connection atribuição ini dados");
  ConnectionSettings dados = ProfileConnection(profile, conexao, ProfileDatabase::Dados);
  dados.compress = true;
  configured_ = true;

  Log("Connection create config BDlog");
  if (profile.Log(conexao)) StartTrace(dados.database);

  Log("Connection create controle");
  ConnectionSettings controle = dados;
  controle.database = profile.ControleBancoDados(conexao);
  Log("Connection create config controle connect");
  if (!Open(ZConnectionControle, controle)) lastMessage_ = ZConnectionControle.LastError();
  Log("Connection create config dados connect");
  if (!ConnectData(dados)) lastMessage_ = ZConnection.LastError();

  if (ZConnection.Connected()) {
    const ResultSet packet = MustQuery(ZConnection, "show variables like 'max_allowed_packet'");
    if (!packet.Empty() && packet.Rows()[0].size() > 1) {
      const std::string value = packet.Rows()[0][1].value_or("");
      std::int64_t size = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), size);
      if (error == std::errc() && end == value.data() + value.size()) upLoadSize_ = size;
    }
    timerCreated_ = true;
    timerEnabled_ = true;
  }
}

void ConnectionDM::StartTrace(const std::string& database) {
  // Beside the configuration file, where the operator finds it whatever folder the program
  // was started from.
  trace_.Start(services_.config->Path() + TraceFileName(database));
  Log(std::string("Connection create config BDlog ") + (trace_.Active() ? "-1" : "0"));
}

bool ConnectionDM::Open(Connection& connection, const ConnectionSettings& settings) {
  trace_.Add("Connect " + Target(settings));
  return connection.Connect(settings);
}

bool ConnectionDM::ConnectData(const ConnectionSettings& settings) {
  if (!Open(ZConnection, settings)) return false;
  ZConnectionAfterConnect();
  return true;
}

void ConnectionDM::ZConnectionAfterConnect() {
  Log("Connection - Conectado");
  if (!ZConnection.Execute(
          "SET GLOBAL sql_mode=(SELECT REPLACE(@@sql_mode,'ONLY_FULL_GROUP_BY',''));"))
    lastMessage_ = ZConnection.LastError();
}

void ConnectionDM::Disconnect(Connection& connection) {
  if (!connection.Connected()) return;
  connection.Disconnect();
  trace_.Add("Disconnect " + Target(connection.Settings()));
  if (&connection == &ZConnection) Log("Connection - Desconectado");
}

void ConnectionDM::SetActiveConnectionForVersao(bool value) {
  SetActiveOptional(ZConnectionVersao, ProfileDatabase::Versao, value,
                    "SetActiveConnectionForVersao");
}

void ConnectionDM::SetActiveConnectionForRegistro(bool value) {
  SetActiveOptional(ZConnectionRegistro, ProfileDatabase::Registro, value,
                    "SetActiveConnectionForRegistro");
}

void ConnectionDM::SetActiveOptional(Connection& connection, ProfileDatabase database, bool value,
                                     const char* logLine) {
  Disconnect(connection);
  if (!value || !services_.config) return;
  const std::string conexao = Conexao();
  config::Profiles& profile = services_.config->Conexao();
  if (!ProfileDatabaseEnabled(profile, conexao, database)) return;
  const ConnectionSettings settings = ProfileConnection(profile, conexao, database);
  Log(logLine);
  if (!Open(connection, settings)) lastMessage_ = connection.LastError();
}

config::SystemCompanySettings& ConnectionDM::SystemEmpresa() {
  if (!systemEmpresa_) {
    services_.log.RegistrarLog("TSystemEmpresa", "Inicializar empresa do sistema: " + usuario_.nome,
                               logging::LogType::Info, false);
    systemEmpresa_ = std::make_unique<config::SystemCompanySettings>(
        config::UserSettingsStore(services_.files), usuario_.nome, services_.clock);
  }
  return *systemEmpresa_;
}

SqlDefs& ConnectionDM::SQLDefs() {
  if (!FSQLDefs) FSQLDefs = std::make_unique<SqlDefs>();
  return *FSQLDefs;
}

ServerQueries& ConnectionDM::Queries() {
  if (!queries_) {
    queries_ = std::make_unique<ServerQueries>(ZConnection, ZConnectionControle, usuario_);
    queries_->errorBox = [this](const std::string& text) { services_.prompts.Error(text); };
  }
  return *queries_;
}

int ConnectionDM::ActiveConnections() {
  if (!services_.config) return Queries().ActiveConnections(std::nullopt);
  return Queries().ActiveConnections(
      ProfileConnection(services_.config->Conexao(), Conexao(), ProfileDatabase::Dados));
}

}  // namespace db
