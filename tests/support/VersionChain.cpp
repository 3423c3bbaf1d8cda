/*
 * Turns a chain of versions into canned replies on the installation's fake server. Each step
 * registers the next-version answer and the initial, list and final scripts of the new version;
 * definition tables get one reply per page. Each reply is registered under its endpoint with the
 * query string included, built here from the given version, registro and tabela texts.
 */
#include "VersionChain.h"

#include <nlohmann/json.hpp>

namespace testsupport {

std::string ComandosReply(const std::vector<std::string>& comandos, bool morePages) {
  nlohmann::json reply;
  reply["data"] = nlohmann::json::array();
  for (const std::string& comando : comandos)
    reply["data"].push_back({{"comando", comando}});
  reply["morepages"] = morePages;
  return reply.dump();
}

std::string VersionChain::TableOf(const std::string& version) {
  std::string name = "v_" + version;
  for (char& ch : name) {
    if (ch == '.') ch = '_';
  }
  return name;
}

void VersionChain::Next(const std::string& current, const std::string& next) {
  // The version goes out through nlohmann::json, which escapes it, so the reply is valid JSON
  // whatever the text.
  installation_.Reply("update/nextversao?versaoatual=" + current,
                      FakeReply::Json(nlohmann::json{{"versao", next}}.dump()));
}

void VersionChain::Step(const std::string& current, const std::string& next) {
  Next(current, next);
  const std::string table = TableOf(next);
  // The three scripts create the version's table, insert two rows into it and record the version,
  // so a test can check from the database which steps ran.
  installation_.Reply(
      "update/scriptinicial?versao=" + next,
      FakeReply::Json(ComandosReply({"CREATE TABLE " + table + " (n INT)^"}, false)));
  installation_.Reply("update/scriptlist?versao=" + next,
                      FakeReply::Json(ComandosReply({"INSERT INTO " + table + " VALUES (1)^",
                                                     "INSERT INTO " + table + " VALUES (2)^"},
                                                    false)));
  installation_.Reply(
      "update/scriptfinal?versao=" + next,
      FakeReply::Json(ComandosReply({"UPDATE tbl_versao SET versao = '" + next + "'^"}, false)));
}

void VersionChain::NoDefinitions() {
  // The reply sits on the endpoint with no query; Definitions registers separate replies on full
  // targets.
  installation_.Reply("update/scriptcontrole", FakeReply::Json(ComandosReply({}, false)));
}

void VersionChain::Definitions(const std::string& registro, const std::string& versao,
                               const std::string& tabela,
                               const std::vector<std::vector<std::string>>& pages) {
  // The loop runs one past the pages given: with two pages, current_page 1 and 2 say more follow
  // and current_page 3 is empty with morepages false; with no pages only current_page 1 is
  // registered, empty.
  for (size_t page = 0; page <= pages.size(); ++page) {
    const std::string target = "update/scriptcontrole?registro=" + registro + "&versao=" + versao +
                               "&tabela=" + tabela + "&current_page=" + std::to_string(page + 1);
    installation_.Reply(target,
                        FakeReply::Json(page < pages.size() ? ComandosReply(pages[page], true)
                                                            : ComandosReply({}, false)));
  }
}

}  // namespace testsupport
