/*
 * Reads atualizador-cli's command line in one pass over argv, driven by tables of member pointers.
 * kValues, --port and, when the line saves a profile, --database consume the next argument. kFlags
 * and kBoxes set bools and tick or untick boxes. Dashed or slashed arguments that match none of
 * these pass through as start-up switches. Parsing stops at the first error and returns the
 * options read so far with the message; only a fully read line is checked by CheckCombination for
 * conflicting or incomplete modes.
 */
#include "CliOptions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "text/Text.h"

namespace cli {
namespace {

struct FlagRow {
  std::string_view name;
  // A pointer to the CliOptions bool that the option sets, so one loop serves every flag.
  bool CliOptions::*flag;
};

struct BoxRow {
  std::string_view tick;
  // An empty untick means the box has no untick form, as for --database.
  std::string_view untick;
  std::optional<bool> CliOptions::*box;
};

constexpr std::array<FlagRow, 9> kFlags{{
    {"--yes", &CliOptions::yes},
    {"--plan", &CliOptions::plan},
    {"--test-connection", &CliOptions::testConnection},
    {"--startup-only", &CliOptions::startupOnly},
    {"--list-profiles", &CliOptions::listProfiles},
    {"--version", &CliOptions::version},
    {"--help", &CliOptions::help},
    {"--rollback-updater", &CliOptions::rollbackUpdater},
    {"--list-backups", &CliOptions::listBackups},
}};

// --database appears here only as a tick. When the line saves a profile, ParseCommandLine treats
// it as a value option before TakeFlag is ever reached.
constexpr std::array<BoxRow, 5> kBoxes{{
    {"--database", "", &CliOptions::database},
    {"--program", "--no-program", &CliOptions::program},
    {"--pdv", "--no-pdv", &CliOptions::pdv},
    {"--nfe", "--no-nfe", &CliOptions::nfe},
    {"--nfse", "--no-nfse", &CliOptions::nfse},
}};

// Names are compared exactly, flags first and then boxes; the result is false when the argument is
// none of them.
bool TakeFlag(const std::string& arg, CliOptions& options) {
  for (const FlagRow& row : kFlags) {
    if (arg == row.name) {
      options.*row.flag = true;
      return true;
    }
  }
  for (const BoxRow& row : kBoxes) {
    if (arg == row.tick) {
      options.*row.box = true;
      return true;
    }
    // Without the empty() check, an empty argument "" would equal --database's empty untick and
    // set database to false.
    if (!row.untick.empty() && arg == row.untick) {
      options.*row.box = false;
      return true;
    }
  }
  return false;
}

// The options that take the next argument as their value.
struct ValueRow {
  std::string_view name;
  std::optional<std::string> CliOptions::*value;
};

// --port is not listed because it is parsed to an int, and --database takes a value only when a
// profile is saved, so the loop handles both itself.
constexpr std::array<ValueRow, 7> kValues{{
    {"--dir", &CliOptions::dir},
    {"--profile", &CliOptions::profile},
    {"--save-profile", &CliOptions::saveProfile},
    {"--server", &CliOptions::server},
    {"--control-database", &CliOptions::controlDatabase},
    {"--remove-profile", &CliOptions::removeProfile},
    {"--restore", &CliOptions::restore},
}};

const ValueRow* FindValueOption(std::string_view arg) {
  for (const ValueRow& row : kValues) {
    if (arg == row.name) return &row;
  }
  return nullptr;
}

// An argument that starts with "--" is an option (or a usage error), never an option's value:
// a forgotten value must not swallow the option after it.
bool IsOption(std::string_view arg) {
  // "--" on its own also counts, so it ends as an unknown option, while "-x" and "/x" do not.
  return arg.starts_with("--");
}

// Whether the command line saves a profile, which makes --database take a value. No value is
// an option, so wherever "--save-profile" stands it is the option or a usage error.
bool SavesProfile(const std::vector<std::string>& argv) {
  // The size check keeps begin() + 1 valid for an empty argv; the program path is skipped.
  return argv.size() > 1 && std::find(argv.begin() + 1, argv.end(), "--save-profile") != argv.end();
}

bool ParsePort(const std::string& text, int& port) {
  // from_chars rejects leading spaces and "+". "80x" fails the end check, "0" and "70000" fail the
  // range, "-5" parses but is out of range, and an overflow sets a non-zero error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  return error == std::errc() && end == text.data() + text.size() && port >= 1 && port <= 65535;
}

// A profile name the configuration can hold; the reason when not.
std::string ProfileNameError(const std::string& option, const std::string& name) {
  // Only the trimmed copy is checked: "  " is rejected as empty, but a name that passes is stored
  // untrimmed.
  const std::string trimmed = text::Trim(name);
  if (trimmed.empty()) return "o nome da conexão de " + option + " não pode ser vazio";
  if (text::SameText(trimmed, "Sistema"))
    return "\"Sistema\" é a seção das configurações do sistema, não uma conexão (" + option + ")";
  return std::string();
}

// What is wrong with the options of the restore; empty when nothing is.
std::string RestoreOptionsError(const CliOptions& options) {
  // An empty string is not an option, so "--restore ''" is accepted as a value by the parser and
  // rejected here.
  if (options.restore && options.restore->empty()) return "--restore precisa de uma pasta";
  return std::string();
}

// What is wrong with the combination of options; empty when nothing is.
std::string CheckCombination(const CliOptions& options) {
  // List order decides the message: "--plan --test-connection" gives "as opções --test-connection
  // e --plan não combinam".
  const std::pair<bool, const char*> modes[] = {
      {options.testConnection, "--test-connection"},
      {options.saveProfile.has_value(), "--save-profile"},
      {options.removeProfile.has_value(), "--remove-profile"},
      {options.listProfiles, "--list-profiles"},
      {options.startupOnly, "--startup-only"},
      {options.restore.has_value(), "--restore"},
      {options.listBackups, "--list-backups"},
      {options.rollbackUpdater, "--rollback-updater"},
      {options.plan, "--plan"},
  };
  const char* chosen = nullptr;
  for (const auto& [set, name] : modes) {
    if (!set) continue;
    if (chosen) return std::string("as opções ") + chosen + " e " + name + " não combinam";
    chosen = name;
  }
  if (options.saveProfile) {
    if (std::string error = ProfileNameError("--save-profile", *options.saveProfile);
        !error.empty())
      return error;
    // dataDatabase is set only when the line saves a profile, so it is checked only on this
    // branch.
    if (!options.server || !options.port || !options.dataDatabase || !options.controlDatabase)
      return "--save-profile precisa de --server, --port, --database e --control-database";
  } else if (options.server || options.port || options.controlDatabase) {
    return "--server, --port e --control-database só valem com --save-profile";
  }
  // Returning here skips the restore check, which loses nothing: --remove-profile and --restore
  // are exclusive modes.
  if (options.removeProfile) return ProfileNameError("--remove-profile", *options.removeProfile);
  return RestoreOptionsError(options);
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& argv) {
  ParseResult result;
  CliOptions& options = result.options;
  // The program path is always the first start-up argument.
  if (!argv.empty()) options.startupArguments.push_back(argv[0]);
  // Computed before the loop because --database may come before --save-profile on the line.
  const bool savesProfile = SavesProfile(argv);
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    const ValueRow* valueOption = FindValueOption(arg);
    const bool takesValue = valueOption || arg == "--port" || (savesProfile && arg == "--database");
    if (takesValue) {
      // An option that needs a value but is the last argument is an error.
      if (i + 1 >= argv.size()) {
        result.error = "a opção " + arg + " precisa de um valor";
        return result;
      }
      // "--dir --yes" stops here instead of taking "--yes" as the folder.
      if (IsOption(argv[i + 1])) {
        result.error =
            "a opção " + arg + " precisa de um valor, mas recebeu a opção " + argv[i + 1];
        return result;
      }
      // Pre-increment consumes the value, so the loop resumes after it.
      const std::string& value = argv[++i];
      if (valueOption) {
        options.*valueOption->value = value;
      } else if (arg == "--database") {
        options.dataDatabase = value;
      } else {
        int port = 0;
        // Parsing stops at the first bad port, for example "--port 0".
        if (!ParsePort(value, port)) {
          result.error = "a porta deve ser um número de 1 a 65535: " + value;
          return result;
        }
        options.port = port;
      }
    } else if (TakeFlag(arg, options)) {
      continue;
    } else if (IsOption(arg)) {
      // No switch has this form: a mistyped or newer option must never start an update.
      result.error = "opção desconhecida: " + arg;
      return result;
    } else if (!arg.empty() && (arg[0] == '-' || arg[0] == '/')) {
      // A switch, or an argument the desktop program would ignore as well.
      options.startupArguments.push_back(arg);
    } else {
      // A bare word such as "foo", or an empty argument, is a usage error.
      result.error = "argumento desconhecido: " + arg;
      return result;
    }
  }
  // Runs only when the whole line was read; an empty string means the options are valid.
  result.error = CheckCombination(options);
  return result;
}

// The text is written by hand, not built from kFlags, kBoxes or kValues, so a new option needs its
// own line here as well.
const char* UsageText() {
  return "Uso: atualizador-cli [CHAVES] [OPÇÕES]\n"
         "\n"
         "Executa a atualização da instalação Quorvel sem janela.\n"
         "\n"
         "Chaves (como no programa com janela, com \"-\" ou \"/\", sem distinção de caixa):\n"
         "  -ib    não faz o backup antes da atualização do banco de dados\n"
         "  -p     apenas a personalização\n"
         "  -iu    não verifica outros usuários conectados\n"
         "  -log   grava o log da atualização\n"
         "  -db    ignora o bloqueio dos servidores centrais\n"
         "\n"
         "Opções:\n"
         "  --dir DIR          pasta da instalação (padrão: a pasta do executável)\n"
         "  --profile NOME     conexão a usar (padrão: a última escolhida)\n"
         "  --database         marca \"Atualizar base de dados\"\n"
         "  --program, --no-program   marca/desmarca \"Atualizar programa Quorvel\"\n"
         "  --pdv, --no-pdv           marca/desmarca \"Atualizar programa Frente de Loja\"\n"
         "  --nfe, --no-nfe           marca/desmarca \"Schemas NFe\"\n"
         "  --nfse, --no-nfse         marca/desmarca \"Schemas NFSe\"\n"
         "  --yes              responde Sim a todas as perguntas (sem ela: Não)\n"
         "  --startup-only     executa só a inicialização\n"
         "  --plan             mostra o que a atualização faria (versões, comandos,\n"
         "                     arquivos, pacotes, backup) sem alterar nada\n"
         "  --list-profiles    lista as conexões, uma por linha\n"
         "  --test-connection  testa a conexão escolhida (--profile ou a última) e mostra\n"
         "                     \"Conectado\" ou \"Erro na conexão\" e o motivo\n"
         "  --save-profile NOME --server SERVIDOR --port PORTA --database BANCO\n"
         "                --control-database BANCO\n"
         "                     grava a conexão NOME como o botão \"Salvar\" da janela de\n"
         "                     conexões (aqui --database é o nome do banco de dados)\n"
         "  --remove-profile NOME   exclui a conexão NOME (pergunta; --yes confirma)\n"
         "  --restore PASTA    restaura a pasta de backup PASTA (AAAAMMDDhhmmss) nas bases da\n"
         "                     conexão escolhida (--profile ou a última) e os arquivos do\n"
         "                     programa copiados nela (pergunta; --yes confirma)\n"
         "  --list-backups     lista as pastas de backup, a mais recente primeiro; a feita\n"
         "                     antes de uma atualização interrompida vem antes de todas\n"
         "  --rollback-updater volta o atualizador anterior (atualizador.old) para o lugar\n"
         "                     do atual\n"
         "  --version          mostra a versão\n"
         "  --help             mostra esta ajuda\n"
         "\n"
         "Outros argumentos com \"-\" ou \"/\" são ignorados; uma opção desconhecida com\n"
         "\"--\" é erro de uso e nada é executado. Um valor de opção nunca começa com\n"
         "\"--\": \"--dir --yes\" é erro de uso.\n"
         "\n"
         "Saída: 0 atualização concluída com sucesso (ou conectado, conexão gravada ou\n"
         "excluída, backup ou atualizador anterior restaurado; com --plan: nada a fazer),\n"
         "1 falha, 2 erro de uso, 10 com --plan: há atualização pendente.\n";
}

}  // namespace cli
