/*
 * Checks app::IsCentralServerAddress against a table: the listed names match in any letter case,
 * and a port, trailing dot, extra label, near address, loopback or empty string does not.
 */
#include <gtest/gtest.h>

#include "app/CentralServers.h"

namespace {

TEST(CentralServers, OnlyTheWholeAddressMatchesInAnyCase) {
  const struct {
    const char* servidor;
    bool central;
  } cases[] = {
      {"bd1.velmora.com.br", true},
      {"BD2.VELMORA.COM.BR", true},
      {"Bd3.Velmora.Com.Br", true},
      {"203.0.113.10", true},
      {"203.0.113.11", true},
      {"203.0.113.12", true},
      {"bd1.velmora.com.br:3306", false},
      {"bd1.velmora.com.br.", false},
      {"x.bd1.velmora.com.br", false},
      {"203.0.113.1", false},
      {"127.0.0.1", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app::IsCentralServerAddress(c.servidor), c.central) << c.servidor;
}

}  // namespace
