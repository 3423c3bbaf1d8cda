#include <gtest/gtest.h>

#include <string>

#include "api/JsonReply.h"

namespace {

std::string Nested(int depth, const std::string& inner = "1") {
  return std::string(static_cast<std::size_t>(depth), '[') + inner +
         std::string(static_cast<std::size_t>(depth), ']');
}

TEST(ParseJson, RepliesNestedDeeperThanTheLimitAreUnreadable) {
  const struct {
    const char* what;
    std::string text;
    bool readable;
  } cases[] = {
      {"at the limit", Nested(api::kMaxJsonDepth), true},
      {"one level more", Nested(api::kMaxJsonDepth + 1), false},
      {"objects count as well", "{\"data\":" + Nested(api::kMaxJsonDepth - 2, "{\"a\":1}") + "}",
       true},
      {"objects one level more", "{\"data\":" + Nested(api::kMaxJsonDepth - 1, "{\"a\":1}") + "}",
       false},
      {"very deep", Nested(100000), false},
      {"brackets inside a string do not count", "{\"versao\":\"" + std::string(1000, '[') + "\"}",
       true},
      {"nor after an escaped quote", "{\"versao\":\"\\\"" + std::string(1000, '{') + "\\\\\"}",
       true},
      {"a string ends at its closing quote", "[\"\\\\\"," + Nested(api::kMaxJsonDepth) + "]",
       false},
  };
  for (const auto& c : cases) {
    const nlohmann::json value = api::ParseJson(c.text);
    EXPECT_EQ(!value.is_discarded(), c.readable) << c.what;
  }
}

TEST(ParseJson, AnUnreadableReplyRaisesWhereItIsRead) {
  const nlohmann::json deep = api::ParseJson("{\"versao\":" + Nested(1000) + "}");
  EXPECT_THROW(api::RequireObject(deep, "update/maxversao"), api::ReplyError);
}

}  // namespace
