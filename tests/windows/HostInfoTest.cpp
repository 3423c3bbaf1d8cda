/*
 * Checks the host queries against what Windows itself reports: the computer name against the
 * COMPUTERNAME variable after the same cutting, the local address against a dotted-quad pattern,
 * and the machine's bitness in a 64-bit build.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <string>

#include "platform/HostInfo.h"
#include "platform/SystemPaths.h"

namespace {

// Converts each character as unsigned char, since passing a negative char to toupper is undefined,
// so the names compare without regard to case.
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

TEST(HostInfoTest, ComputerNameIsTheSystemsNameCutAtItsFirstDotAndFifteenCharacters) {
  const std::string name = platform::ComputerName();
  ASSERT_FALSE(name.empty());
  EXPECT_LE(name.size(), 15u);
  EXPECT_EQ(name.find('.'), std::string::npos);
  // Windows keeps the same name, cut and in capitals, as the NetBIOS name it publishes.
  std::string system = platform::Environment("COMPUTERNAME");
  ASSERT_FALSE(system.empty());
  system = system.substr(0, system.find('.')).substr(0, 15);
  EXPECT_EQ(Upper(name), Upper(system));
}

TEST(HostInfoTest, LocalIPv4IsDotted) {
  const std::string address = platform::LocalIPv4();
  const std::regex dotted(
      "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])"
      "(\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}");
  EXPECT_TRUE(std::regex_match(address, dotted)) << address;
}

TEST(HostInfoTest, SixtyFourBitBuildRunsOnSixtyFourBitMachine) {
#if defined(_WIN64)
  EXPECT_TRUE(platform::MachineIs64Bit());
#else
  GTEST_SKIP() << "a 32-bit build asks the system";
#endif
}

}  // namespace
