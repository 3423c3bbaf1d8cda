#pragma once

#include <string>
#include <vector>

#include "TestInstallation.h"

namespace testsupport {

// A reply of the update server that holds "comandos": one item of "data" each, and whether
// more pages follow.
std::string ComandosReply(const std::vector<std::string>& comandos, bool morePages);

// What the fake update server answers for a database update: the next version after each
// version of a chain, the three scripts of each version (the final one records the version in
// tbl_versao, as the vendor's scripts do), and the pages of the definition tables.
class VersionChain {
 public:
  explicit VersionChain(TestInstallation& installation) : installation_(installation) {}

  // The server names `next` as the version after `current`, with scripts that create a table
  // named after `next` and record `next` as the database's version.
  void Step(const std::string& current, const std::string& next);
  // The next version the server names after `current`, with no scripts of its own.
  void Next(const std::string& current, const std::string& next);
  // The pages of a definition table for a version: every page but the last says there are
  // more; each item is one "comando". Tables without pages answer no rows at once.
  void Definitions(const std::string& registro, const std::string& versao,
                   const std::string& tabela, const std::vector<std::vector<std::string>>& pages);
  // Every definition table answers an empty last page (set before Definitions).
  void NoDefinitions();

  // The table a version's scripts create in the data database.
  static std::string TableOf(const std::string& version);

 private:
  TestInstallation& installation_;
};

}  // namespace testsupport
