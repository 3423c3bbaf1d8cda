#include "CliOptions.h"

#include <array>
#include <string_view>

namespace cli {
namespace {

struct FlagRow {
  std::string_view name;
  bool CliOptions::*flag;
};

struct BoxRow {
  std::string_view tick;
  std::string_view untick;
  std::optional<bool> CliOptions::*box;
};

constexpr std::array<FlagRow, 5> kFlags{{
    {"--yes", &CliOptions::yes},
    {"--startup-only", &CliOptions::startupOnly},
    {"--list-profiles", &CliOptions::listProfiles},
    {"--version", &CliOptions::version},
    {"--help", &CliOptions::help},
}};

constexpr std::array<BoxRow, 5> kBoxes{{
    {"--database", "", &CliOptions::database},
    {"--program", "--no-program", &CliOptions::program},
    {"--pdv", "--no-pdv", &CliOptions::pdv},
    {"--nfe", "--no-nfe", &CliOptions::nfe},
    {"--nfse", "--no-nfse", &CliOptions::nfse},
}};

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
    if (!row.untick.empty() && arg == row.untick) {
      options.*row.box = false;
      return true;
    }
  }
  return false;
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& argv) {
  ParseResult result;
  CliOptions& options = result.options;
  if (!argv.empty()) options.startupArguments.push_back(argv[0]);
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (arg == "--dir" || arg == "--profile") {
      if (i + 1 >= argv.size()) {
        result.error = "a opção " + arg + " precisa de um valor";
        return result;
      }
      (arg == "--dir" ? options.dir : options.profile) = argv[++i];
    } else if (TakeFlag(arg, options)) {
      continue;
    } else if (!arg.empty() && (arg[0] == '-' || arg[0] == '/')) {
      // A switch, or an argument the desktop program would ignore as well.
      options.startupArguments.push_back(arg);
    } else {
      result.error = "argumento desconhecido: " + arg;
      return result;
    }
  }
  return result;
}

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
         "  --list-profiles    lista as conexões, uma por linha\n"
         "  --version          mostra a versão\n"
         "  --help             mostra esta ajuda\n"
         "\n"
         "Saída: 0 atualização concluída com sucesso, 1 falha, 2 erro de uso.\n";
}

}  // namespace cli
