/*
 * Builds the data module and runs its start-up. Create constructs it and runs DataModuleCreate,
 * turning any exception into lastMessage_ and the error prompt. Start-up checks the profile's
 * databases through ProfileReadiness over an INFORMATION_SCHEMA connection, opens the control and
 * data connections, reads max_allowed_packet and starts the watchdog. The statement builder, the
 * server queries and the company settings are made on first use. The profile name is taken from
 * conexao_ or, at each call, from the user's saved choice.
 */
#include "db/ConnectionDM.h"

#include <charconv>
#include <exception>
#include <stdexcept>

#include "config/Config.h"
#include "config/SystemEmpresa.h"
#include "log/Logs.h"

namespace db {

std::unique_ptr<ConnectionDM> ConnectionDM::Create(ConnectionDMServices services,
                                                   std::optional<std::string> conexao) {
  // Create, as a member, can name the private CreationKey, which no outside caller can.
  auto dm = std::make_unique<ConnectionDM>(CreationKey{}, services, std::move(conexao));
  try {
    dm->DataModuleCreate();
  } catch (const std::exception& error) {
    // As the application's error box would: the data module stays, with what was done, and
    // whoever reads LastMessage() learns why it did not connect.
    dm->lastMessage_ = error.what();
    services.prompts.Error(dm->lastMessage_);
  }
  return dm;
}

// connections_ is declared before watchdog_, so it is already built when the watchdog takes a
// reference to it.
ConnectionDM::ConnectionDM(CreationKey, ConnectionDMServices services,
                           std::optional<std::string> conexao)
    : services_(services),
      conexao_(std::move(conexao)),
      connections_(services.log, services.files, services.clock),
      watchdog_(connections_, services.prompts, services.log) {}

// The queries and the settings go before the connections they use.
ConnectionDM::~ConnectionDM() = default;

void ConnectionDM::Log(const std::string& text) {
  services_.log.RegistrarLog("ConnectionD", text, logging::LogType::Info, false);
}

std::string ConnectionDM::Conexao() const {
  return conexao_ ? *conexao_ : services_.config->Usuario().ConexaoSelecionada();
}

void ConnectionDM::DataModuleCreate() {
  Log("Connection create");
  // This raises rather than returns, and Create catches it and reports it.
  if (!services_.config || !services_.config->IsActive())
    throw std::runtime_error(kConfigNotInitialised);
  const std::string conexao = Conexao();
  config::Profiles& profile = services_.config->Conexao();
  ConnectionSettings server = ProfileConnection(profile, conexao, ProfileDatabase::Dados);
  // The check connects to INFORMATION_SCHEMA, which the server always has, so it works even before
  // the profile's databases exist.
  server.database = "INFORMATION_SCHEMA";
  readiness_.emplace(std::move(server), services_.clock, services_.prompts);
  // A problem found here becomes LastMessage and stops creation before any profile connection
  // opens.
  if (const Problem problem = readiness_->CheckDatabases(profile.BancoDados(conexao),
                                                         profile.ControleBancoDados(conexao))) {
    lastMessage_ = *problem;
    return;
  }
  Connect(conexao);
  // When the data connection failed, the packet size stays 0 and the watchdog is not started.
  if (!connections_.Data().Connected()) return;
  ReadUpLoadSize();
  watchdog_.Start();
}

void ConnectionDM::Connect(const std::string& conexao) {
  config::Profiles& profile = services_.config->Conexao();
  Log("Connection atribuição ini dados");
  ConnectionSettings dados = ProfileConnection(profile, conexao, ProfileDatabase::Dados);
  dados.compress = true;

  Log("Connection create config BDlog");
  if (profile.Log(conexao)) {
    // Beside the configuration file, where the operator finds it whatever folder the program
    // was started from.
    connections_.StartTrace(services_.config->Path() + TraceFileName(dados.database));
    Log(std::string("Connection create config BDlog ") +
        (connections_.Trace().Active() ? "-1" : "0"));
  }

  Log("Connection create controle");
  // Copying dados gives the control connection the same server, credentials and compression, with
  // only the database changed.
  ConnectionSettings controle = dados;
  controle.database = profile.ControleBancoDados(conexao);
  Log("Connection create config controle connect");
  // The data connection is still tried after a control failure; its problem, if any, replaces the
  // control one in lastMessage_.
  if (const Problem problem = connections_.OpenControl(controle)) lastMessage_ = *problem;
  Log("Connection create config dados connect");
  if (const Problem problem = connections_.OpenData(dados)) lastMessage_ = *problem;
}

void ConnectionDM::ReadUpLoadSize() {
  Connection& data = connections_.Data();
  ResultSet packet;
  // A failed query raises here, and Create catches it.
  if (!data.Query("show variables like 'max_allowed_packet'", packet))
    throw std::runtime_error(data.LastError());
  // The rows are expected as name and value, so the value is the second column.
  if (packet.Empty() || packet.Rows()[0].size() < 2) return;
  const std::string value = packet.Rows()[0][1].value_or("");
  std::int64_t size = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), size);
  // A value that is not a whole number leaves upLoadSize_ at 0.
  if (error == std::errc() && end == value.data() + value.size()) upLoadSize_ = size;
}

bool ConnectionDM::OpenOptional(ProfileDatabase database) {
  // Closing first means that a profile with the database turned off, or a failed open, leaves no
  // earlier connection behind.
  connections_.CloseOptional(database);
  if (!services_.config) return false;
  const std::string conexao = Conexao();
  config::Profiles& profile = services_.config->Conexao();
  if (!ProfileDatabaseEnabled(profile, conexao, database)) return false;
  const Problem problem =
      connections_.OpenOptional(database, ProfileConnection(profile, conexao, database));
  if (problem) lastMessage_ = *problem;
  return !problem;
}

config::SystemCompanySettings& ConnectionDM::SystemEmpresa() {
  // The settings are made for the name current at the first call and kept afterwards.
  if (!systemEmpresa_) {
    services_.log.RegistrarLog("TSystemEmpresa", "Inicializar empresa do sistema: " + usuario_.nome,
                               logging::LogType::Info, false);
    systemEmpresa_ = std::make_unique<config::SystemCompanySettings>(
        config::UserSettingsStore(services_.files), usuario_.nome, services_.clock);
  }
  return *systemEmpresa_;
}

SqlDefs& ConnectionDM::SQLDefs() {
  if (!sqlDefs_) sqlDefs_ = std::make_unique<SqlDefs>();
  return *sqlDefs_;
}

ServerQueries& ConnectionDM::Queries() {
  if (!queries_) {
    // The queries keep references to the connections and to usuario_, and errorBox captures this,
    // so they cannot outlive the data module.
    queries_ =
        std::make_unique<ServerQueries>(connections_.Data(), connections_.Control(), usuario_);
    queries_->errorBox = [this](const std::string& text) { services_.prompts.Error(text); };
  }
  return *queries_;
}

int ConnectionDM::ActiveConnections() {
  // Without a configuration there are no profile settings to pass, so nullopt is given instead.
  if (!services_.config) return Queries().ActiveConnections(std::nullopt);
  return Queries().ActiveConnections(
      ProfileConnection(services_.config->Conexao(), Conexao(), ProfileDatabase::Dados));
}

}  // namespace db
