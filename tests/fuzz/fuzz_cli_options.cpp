// The command line of atualizador-cli. The input is the argument vector, arguments ended by NUL
// bytes. A parse either fails with a message or keeps every argument it did not take as an
// option, the program path first, in order; no option's value is itself an option.
#include <cstdint>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> argv;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    const auto nul = rest.find('\0');
    argv.emplace_back(rest.substr(0, nul));
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  const cli::ParseResult result = cli::ParseCommandLine(argv);
  if (!result.error.empty()) return 0;
  const cli::CliOptions& options = result.options;
  for (const auto& value :
       {options.dir, options.profile, options.saveProfile, options.server, options.dataDatabase,
        options.controlDatabase, options.removeProfile, options.restore})
    FUZZ_CHECK(!value || !value->starts_with("--"));
  const std::vector<std::string>& kept = options.startupArguments;
  FUZZ_CHECK(kept.empty() == argv.empty());
  if (argv.empty()) return 0;
  FUZZ_CHECK(kept.front() == argv.front());
  std::size_t at = 1;
  for (std::size_t i = 1; i < kept.size(); ++i) {
    FUZZ_CHECK(!kept[i].empty() && (kept[i][0] == '-' || kept[i][0] == '/'));
    while (at < argv.size() && argv[at] != kept[i])
      ++at;
    FUZZ_CHECK(at < argv.size());
    ++at;
  }
  (void)cli::UsageText();
  return 0;
}
