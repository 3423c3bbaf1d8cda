#include "app/ProfileList.h"

#include "app/CentralServers.h"
#include "config/CustomConfig.h"
#include "text/Text.h"

namespace app {
namespace {

bool IsProfile(const std::string& name) {
  return config::Config && config::Config->Sistema().FindConnection(name);
}

}  // namespace

void ProfileList::CarregaListaConexoes() {
  items_.clear();
  if (!config::Config) return;
  items_ = config::Config->Sistema().ConnectionNameList();
  const std::string remembered = config::Config->Usuario().ConexaoSelecionada();
  for (const std::string& item : items_) {
    if (text::SameText(item, remembered)) {
      ValueChanged(item);
      return;
    }
  }
}

void ProfileList::ValueChanged(const std::string& text) {
  text_ = text;
  FConexao.clear();
  if (!text_.empty() && IsProfile(text_)) {
    FConexao = text_;
    databaseBoxEnabled_ = !IsRemoteServerCentral();
  }
}

void ProfileList::Exit() {
  if (text_.empty()) return;
  if (IsProfile(text_)) {
    config::Config->Usuario().SetConexaoSelecionada(text_);
  } else {
    text_.clear();
  }
}

bool ProfileList::IsRemoteServerCentral() const {
  if (context_.switches.FIgnoraServerRemoto || !config::Config) return false;
  return IsCentralServerAddress(config::Config->Conexao().Servidor(text_));
}

}  // namespace app
