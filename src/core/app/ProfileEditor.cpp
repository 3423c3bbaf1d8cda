/*
 * Implements the profile dialog's actions over the session's configuration, which may not exist
 * yet. A name is checked by AcceptName before a save or a test, with the name trimmed only for
 * that check. Loading and removing return early without a configuration, while saving goes through
 * ConfigOrCreate, which can write a new file and load it. The connection test opens the session's
 * data module, reads its state and relies on a scope guard to close it again.
 */
#include "app/ProfileEditor.h"

#include "config/Config.h"
#include "config/VendorConstants.h"
#include "db/ConnectionDM.h"
#include "platform/TempFileBeside.h"
#include "text/Text.h"

namespace app {
namespace {

// Frees the data module however the test ends.
class ScopedConnectionDM {
 public:
  explicit ScopedConnectionDM(session::RunContext& context) : context_(context) {}
  // Because the guard is built before OpenConnectionDM, the module is closed even when opening it
  // or reading its state throws.
  ~ScopedConnectionDM() { context_.Session().CloseConnectionDM(); }
  ScopedConnectionDM(const ScopedConnectionDM&) = delete;
  ScopedConnectionDM& operator=(const ScopedConnectionDM&) = delete;

 private:
  session::RunContext& context_;
};

}  // namespace

std::string ConnectionTestResult::BoxText() const {
  // A failed test gives the error line, a CRLF and then the data module's message, which may be
  // empty.
  return connected ? std::string(kConectado) : std::string(kErroNaConexao) + "\r\n" + lastMessage;
}

std::string NewConfigurationFile() {
  return "[Sistema]\r\nServer=" + std::string(config::kApiBaseUrlDefault) +
         "\r\nServer_HTTP=" + std::string(config::kWebUrlDefault) + "\r\n";
}

bool ProfileEditor::AcceptName(const std::string& conexao) {
  const std::string name = text::Trim(conexao);
  if (name.empty()) {
    context_.Ui().Error(kNomeConexaoVazio);
    return false;
  }
  // The trimmed name is compared, so the system section's name with spaces around it is refused
  // too.
  if (text::SameText(name, "Sistema")) {
    context_.Ui().Error(kNomeConexaoSistema);
    return false;
  }
  return true;
}

ProfileValues ProfileEditor::CarregaDados(const std::string& conexao) {
  ProfileValues values;
  config::Config* config = context_.Session().Config();
  // A blank name or a missing configuration leaves the defaults: empty strings and port 0.
  if (!config || text::Trim(conexao).empty()) return values;
  config::Profiles& profiles = config->Conexao();
  values.servidor = profiles.Servidor(conexao);
  values.porta = profiles.Porta(conexao);
  values.bancoDados = profiles.BancoDados(conexao);
  values.controleBancoDados = profiles.ControleBancoDados(conexao);
  return values;
}

config::Config* ProfileEditor::ConfigOrCreate() {
  session::Session& session = context_.Session();
  if (session.Config()) return session.Config();
  const std::string path = context_.PathSistema() + config::kConfigFileName;
  // The operator is asked only when the file is absent; an existing file that was not loaded is
  // loaded directly.
  if (!context_.Files().Stat(path).exists) {
    if (!context_.Ui().Confirm(kCriarConfiguracao)) return nullptr;
    if (const std::error_code error =
            platform::ReplaceFileAtomically(context_.Files(), path, NewConfigurationFile(), 0644)) {
      context_.Ui().Error(path + ": " + platform::Reason(error));
      return nullptr;
    }
  }
  // Session().Config() may still be null if loading fails, and SalvaDados then returns false.
  session.InitConfig(context_.PathSistema(), false, context_.Ui());
  return session.Config();
}

bool ProfileEditor::SalvaDados(const std::string& conexao, const ProfileValues& values) {
  if (!AcceptName(conexao)) return false;
  config::Config* config = ConfigOrCreate();
  if (!config) return false;
  using config::FindRow;
  using config::kConexaoIntegers;
  using config::kConexaoStrings;
  config::Profiles& profiles = config->Conexao();
  // The one server and port are stored under both the data and the control keys, so the two always
  // match after a save.
  profiles.Set(conexao, FindRow(kConexaoStrings, "Servidor"), values.servidor);
  profiles.Set(conexao, FindRow(kConexaoStrings, "ControleServidor"), values.servidor);
  profiles.Set(conexao, FindRow(kConexaoStrings, "BancoDados"), values.bancoDados);
  profiles.Set(conexao, FindRow(kConexaoStrings, "ControleBancoDados"), values.controleBancoDados);
  profiles.Set(conexao, FindRow(kConexaoIntegers, "Porta"), values.porta);
  profiles.Set(conexao, FindRow(kConexaoIntegers, "ControlePorta"), values.porta);
  return true;
}

ConnectionTestResult ProfileEditor::TestaConexao(const std::string& conexao) {
  ConnectionTestResult result;
  if (!AcceptName(conexao)) return result;
  const ScopedConnectionDM release(context_);
  const db::ConnectionDM& dm = context_.Session().OpenConnectionDM(context_.Ui(), conexao, clock_);
  result.connected = dm.IsConnected();
  // The message is read here, before the guard's destructor closes the module at return.
  if (!result.connected) result.lastMessage = dm.LastMessage();
  return result;
}

bool ProfileEditor::RemoveConexao(const std::string& conexao) {
  // Unlike AcceptName, a blank name ends here with no error box.
  if (text::Trim(conexao).empty()) return false;
  if (text::SameText(text::Trim(conexao), "Sistema")) {
    context_.Ui().Error(kNomeConexaoSistema);
    return false;
  }
  config::Config* config = context_.Session().Config();
  // The lookup and the removal use the name untrimmed; trimming applies only to the two checks
  // above.
  if (!config || !config->Sistema().FindConnection(conexao)) return false;
  if (!context_.Ui().Confirm(kExcluirConexao)) return false;
  config->Sistema().RemoveConnection(conexao);
  return true;
}

}  // namespace app
