#include <gtest/gtest.h>

#include "dbupdate/Readiness.h"
#include "dbupdate/ScriptExecution.h"
#include "text/Base64.h"

namespace {

using Strings = std::vector<std::string>;
using Row = db::ResultSet::Row;

db::ResultSet ProcessList(const std::vector<std::pair<const char*, const char*>>& hostAndDb) {
  std::vector<Row> rows;
  long id = 1;
  for (const auto& [host, database] : hostAndDb) {
    rows.push_back({std::to_string(id++), "root", std::string(host),
                    database ? std::optional<std::string>(database) : std::nullopt, "Sleep"});
  }
  return db::ResultSet({"Id", "User", "Host", "db", "Command"}, std::move(rows));
}

TEST(EstacoesConectadas, CountsOtherStationsOnTheTwoFixedDatabases) {
  const struct {
    std::vector<std::pair<const char*, const char*>> rows;
    Strings stations;
  } cases[] = {
      // Two connections of one station: both count.
      {{{"CAIXA01:51000", "shop"}, {"CAIXA01:51002", "shop"}}, {"CAIXA01", "CAIXA01"}},
      {{{"caixa02:1", "CONTROLE"}, {"10.0.0.9:2", "Shop"}}, {"caixa02", "10.0.0.9"}},
      // Other databases, or none, are ignored.
      {{{"CAIXA01:1", "shop_filial"}, {"CAIXA01:2", nullptr}, {"CAIXA01:3", ""}}, {}},
      // This computer, by name or address, and localhost are skipped.
      {{{"ESTACAO:1", "shop"},
        {"estacao:2", "shop"},
        {"192.168.0.5:3", "controle"},
        {"LOCALHOST:4", "shop"}},
       {}},
      // A host without a port gives an empty name, localhost included.
      {{{"localhost", "shop"}, {"CAIXA03", "controle"}}, {"", ""}},
      // Loopback addresses are this computer, as localhost is; their neighbours are not.
      {{{"127.0.0.1:5", "shop"},
        {"127.1.2.3:6", "controle"},
        {"::1:7", "shop"},
        {"::ffff:127.0.0.1:8", "shop"},
        {"128.0.0.1:9", "shop"},
        {"::2:10", "shop"},
        {"127.0.0.1.5:11", "shop"}},
       {"128.0.0.1", "::2", "127.0.0.1.5"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dbupdate::EstacoesConectadas(ProcessList(c.rows), "ESTACAO", "192.168.0.5"),
              c.stations);
  }
}

// The run's own connections (the check's and the update lock's) are never another station,
// whatever address the server sees them from.
TEST(EstacoesConectadas, SkipsTheRunsOwnConnections) {
  const auto list =
      ProcessList({{"10.0.0.7:1", "shop"}, {"10.0.0.7:2", "shop"}, {"10.0.0.8:3", "controle"}});
  EXPECT_EQ(dbupdate::EstacoesConectadas(list, "ESTACAO", "192.168.0.5", {1, 2}),
            (Strings{"10.0.0.8"}));
  EXPECT_EQ(dbupdate::EstacoesConectadas(list, "ESTACAO", "192.168.0.5", {3}),
            (Strings{"10.0.0.7", "10.0.0.7"}));
}

TEST(ReplaceDatabasePlaceholder, OnlyWhenWrittenInLowerCase) {
  const struct {
    const char* script;
    const char* database;
    const char* expected;
  } cases[] = {
      {"ALTER DATABASE %database% CHARACTER SET utf8mb4^", "controle",
       "ALTER DATABASE controle CHARACTER SET utf8mb4^"},
      {"USE %database%^ SELECT '%DATABASE%'", "shop", "USE shop^ SELECT 'shop'"},
      {"ALTER DATABASE %DATABASE%^", "shop", "ALTER DATABASE %DATABASE%^"},
      {"no placeholder", "shop", "no placeholder"},
      // A name that is not a plain identifier cannot change the statement.
      {"USE %database%^", "x`; DROP DATABASE y; --", "USE `x``; DROP DATABASE y; --`^"},
      {"%database%%database%", "a", "aa"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dbupdate::ReplaceDatabasePlaceholder(c.script, c.database), c.expected) << c.script;
  }
}

TEST(DecodeBase64, StandardAlphabet) {
  const struct {
    const char* encoded;
    const char* decoded;
  } cases[] = {
      {"", ""},
      {"U0VMRUNUIDE=", "SELECT 1"},
      {"U0VMRUNUIDE", "SELECT 1"},
      {"U0VM\r\nRUNUIDE=", "SELECT 1"},
      {"w6c=", "ç"},
      {"Pz8/Pw==", "????"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text::DecodeBase64(c.encoded), c.decoded) << c.encoded;
}

}  // namespace
