#pragma once

#include <string>
#include <vector>

#include "session/RunContext.h"

namespace app {

// The profile list of the main window (an editable list of profile names) and what follows
// from its text: the chosen profile and whether the database update may be ticked.
class ProfileList {
 public:
  explicit ProfileList(session::RunContext& context) : context_(context) {}

  // Refills the names from the configuration and selects the profile this user chose last.
  void CarregaListaConexoes();

  // The text changed, by typing or by selecting a name.
  void ValueChanged(const std::string& text);
  // The focus leaves the list: a profile name is remembered, any other text is cleared.
  void Exit();

  const std::vector<std::string>& Items() const { return items_; }
  const std::string& Text() const { return text_; }
  // The chosen profile; empty when the text names none.
  const std::string& Conexao() const { return conexao_; }

  // Whether the profile named by the text is on a central server (never with "-db").
  bool IsRemoteServerCentral() const;

  bool DatabaseBoxEnabled() const { return databaseBoxEnabled_; }
  void SetDatabaseBoxEnabled(bool enabled) { databaseBoxEnabled_ = enabled; }

 private:
  session::RunContext& context_;
  std::vector<std::string> items_;
  std::string text_;
  std::string conexao_;
  bool databaseBoxEnabled_ = true;
};

}  // namespace app
