#include "app/ProfileEditor.h"

#include "config/CustomConfig.h"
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
  ~ScopedConnectionDM() { context_.Session().SetConnectionActive(false, context_.Ui()); }
  ScopedConnectionDM(const ScopedConnectionDM&) = delete;
  ScopedConnectionDM& operator=(const ScopedConnectionDM&) = delete;

 private:
  session::RunContext& context_;
};

}  // namespace

std::string ConnectionTestResult::BoxText() const {
  return connected ? std::string(kConectado) : std::string(kErroNaConexao) + "\r\n" + lastMessage;
}

std::string NewConfigurationFile() {
  return "[Sistema]\r\nServer=" + std::string(config::kApiBaseUrlDefault) +
         "\r\nServer_HTTP=" + std::string(config::kWebUrlDefault) + "\r\n";
}

bool ProfileEditor::AcceptName(const std::string& AConexao) {
  const std::string name = text::Trim(AConexao);
  if (name.empty()) {
    context_.Ui().Error(kNomeConexaoVazio);
    return false;
  }
  if (text::SameText(name, "Sistema")) {
    context_.Ui().Error(kNomeConexaoSistema);
    return false;
  }
  return true;
}

ProfileValues ProfileEditor::CarregaDados(const std::string& AConexao) {
  ProfileValues values;
  config::TCustomConfig* config = context_.Session().Config();
  if (!config || text::Trim(AConexao).empty()) return values;
  config::TConexao& conexao = config->Conexao();
  values.servidor = conexao.Servidor(AConexao);
  values.porta = conexao.Porta(AConexao);
  values.bancoDados = conexao.BancoDados(AConexao);
  values.controleBancoDados = conexao.ControleBancoDados(AConexao);
  return values;
}

config::TCustomConfig* ProfileEditor::ConfigOrCreate() {
  session::Session& session = context_.Session();
  if (session.Config()) return session.Config();
  const std::string path = context_.PathSistema() + config::kConfigFileName;
  if (!context_.Files().Stat(path).exists) {
    if (!context_.Ui().Confirm(kCriarConfiguracao)) return nullptr;
    if (const std::error_code error =
            platform::ReplaceFileAtomically(context_.Files(), path, NewConfigurationFile(), 0644)) {
      context_.Ui().Error(path + ": " + platform::Reason(error));
      return nullptr;
    }
  }
  session.InitConfig(context_.PathSistema(), false, context_.Ui());
  return session.Config();
}

bool ProfileEditor::SalvaDados(const std::string& AConexao, const ProfileValues& AValues) {
  if (!AcceptName(AConexao)) return false;
  config::TCustomConfig* config = ConfigOrCreate();
  if (!config) return false;
  using config::FindRow;
  using config::kConexaoIntegers;
  using config::kConexaoStrings;
  config::TConexao& conexao = config->Conexao();
  conexao.Set(AConexao, FindRow(kConexaoStrings, "Servidor"), AValues.servidor);
  conexao.Set(AConexao, FindRow(kConexaoStrings, "ControleServidor"), AValues.servidor);
  conexao.Set(AConexao, FindRow(kConexaoStrings, "BancoDados"), AValues.bancoDados);
  conexao.Set(AConexao, FindRow(kConexaoStrings, "ControleBancoDados"), AValues.controleBancoDados);
  conexao.Set(AConexao, FindRow(kConexaoIntegers, "Porta"), AValues.porta);
  conexao.Set(AConexao, FindRow(kConexaoIntegers, "ControlePorta"), AValues.porta);
  return true;
}

ConnectionTestResult ProfileEditor::TestaConexao(const std::string& AConexao) {
  ConnectionTestResult result;
  if (!AcceptName(AConexao)) return result;
  session::Session& session = context_.Session();
  const ScopedConnectionDM release(context_);
  session.SetConnectionActive(true, context_.Ui(), AConexao, clock_);
  result.connected = session.ConnectionDM()->IsConnected();
  if (!result.connected) result.lastMessage = session.ConnectionDM()->LastMessage();
  return result;
}

bool ProfileEditor::RemoveConexao(const std::string& AConexao) {
  if (text::Trim(AConexao).empty()) return false;
  if (text::SameText(text::Trim(AConexao), "Sistema")) {
    context_.Ui().Error(kNomeConexaoSistema);
    return false;
  }
  config::TCustomConfig* config = context_.Session().Config();
  if (!config || !config->Sistema().FindConnection(AConexao)) return false;
  if (!context_.Ui().Confirm(kExcluirConexao)) return false;
  config->Sistema().RemoveConnection(AConexao);
  return true;
}

}  // namespace app
