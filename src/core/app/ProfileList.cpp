/*
 * Tracks the main window's profile box against the configuration. Refilling selects the remembered
 * profile through ValueChanged, which sets the chosen profile and the database box from the text.
 * Exit stores a valid name for this user.
 */
#include "app/ProfileList.h"

#include "app/CentralServers.h"
#include "config/Config.h"
#include "text/Text.h"

namespace app {
namespace {

bool IsProfile(config::Config* config, const std::string& name) {
  return config && config->Sistema().FindConnection(name);
}

}  // namespace

void ProfileList::CarregaListaConexoes() {
  items_.clear();
  config::Config* config = context_.Session().Config();
  if (!config) return;
  items_ = config->Sistema().ConnectionNameList();
  const std::string remembered = config->Usuario().ConexaoSelecionada();
  for (const std::string& item : items_) {
    // The remembered name is passed on in the list's own spelling, not as stored.
    if (text::SameText(item, remembered)) {
      ValueChanged(item);
      return;
    }
  }
}

void ProfileList::ValueChanged(const std::string& text) {
  text_ = text;
  conexao_.clear();
  if (!text_.empty() && IsProfile(context_.Session().Config(), text_)) {
    conexao_ = text_;
    // Text that names no profile leaves the database box as it was.
    databaseBoxEnabled_ = !IsRemoteServerCentral();
  }
}

void ProfileList::Exit() {
  if (text_.empty()) return;
  config::Config* config = context_.Session().Config();
  if (IsProfile(config, text_)) {
    config->Usuario().SetConexaoSelecionada(text_);
  } else {
    text_.clear();
  }
}

bool ProfileList::IsRemoteServerCentral() const {
  config::Config* config = context_.Session().Config();
  // The ignore switch or a missing configuration always allows the database update.
  if (context_.switches.ignoreCentralServer || !config) return false;
  return IsCentralServerAddress(config->Conexao().Servidor(text_));
}

}  // namespace app
