#pragma once

#include <string>

#include "platform/Clock.h"
#include "session/RunContext.h"

namespace app {

// The four values of a profile that the profile dialog edits.
struct ProfileValues {
  std::string servidor;
  int porta = 0;
  std::string bancoDados;
  std::string controleBancoDados;
};

// The outcome of a connection test.
struct ConnectionTestResult {
  bool connected = false;
  // The data module's last problem when it did not connect.
  std::string lastMessage;

  // What the dialog's box shows: "Conectado", or "Erro na conexão" and the problem on the next
  // line.
  std::string BoxText() const;
};

inline constexpr const char* kConectado = "Conectado";
inline constexpr const char* kErroNaConexao = "Erro na conexão";
inline constexpr const char* kNomeConexaoVazio = "Informe o nome da conexão.";
inline constexpr const char* kNomeConexaoSistema =
    "\"Sistema\" é a seção das configurações do sistema e não pode ser o nome de uma conexão.";
inline constexpr const char* kCriarConfiguracao =
    "O Arquivo de configuração do sistema não foi encontrado.\r\nDeseja criá-lo?";
inline constexpr const char* kExcluirConexao = "Deseja excluir a conexão?";

// What the profile dialog and the command line do with a profile: load and save its four
// values, test its connection and remove it. Profile names are used as given; only the
// emptiness test trims them.
class ProfileEditor {
 public:
  // The clock gives the computer's date that the connection test compares with the server's;
  // it must outlive the editor.
  explicit ProfileEditor(session::RunContext& context,
                         const platform::Clock& clock = platform::Clock::Default())
      : context_(context), clock_(clock) {}

  // Whether a name can be a profile's: not blank, not the system section. When not, an error
  // box says why.
  [[nodiscard]] bool AcceptName(const std::string& conexao);

  // The four values of a profile; port 0 when it has none. Empty values without a
  // configuration.
  ProfileValues CarregaDados(const std::string& conexao);

  // Writes the server and port both as the data and the control server and port, and the two
  // database names, into the profile's section (created by the first write). Refuses an
  // unacceptable name. Without a configuration file, asks whether to create one with the
  // system section the program needs. False when nothing was written. A failed write raises
  // config::ConfigError.
  [[nodiscard]] bool SalvaDados(const std::string& conexao, const ProfileValues& values);

  // Creates the data module for the profile named (the one the operator sees, not the one
  // remembered), which checks its databases, may offer to create them and connects; reads
  // the outcome and frees the data module again, also when an error escapes.
  [[nodiscard]] ConnectionTestResult TestaConexao(const std::string& conexao);

  // Asks, then erases the whole profile. Nothing is asked for a blank name or a name that is
  // no profile; the system section is refused with an error box. True when it was erased.
  bool RemoveConexao(const std::string& conexao);

 private:
  // The configuration, creating the file first when it is missing and the operator agrees.
  config::Config* ConfigOrCreate();

  session::RunContext& context_;
  const platform::Clock& clock_;
};

// The system section a new configuration file starts with: the vendor's update and web
// servers.
std::string NewConfigurationFile();

}  // namespace app
