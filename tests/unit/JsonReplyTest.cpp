/*
 * Checks two reply helpers: api::ParseJson and api::FailureReason. ParseJson returns a discarded
 * value instead of a tree when brackets or braces nest deeper than api::kMaxJsonDepth, and
 * api::RequireObject raises ReplyError on such a value. FailureReason reduces the body of a
 * failing reply to one short line, or to nothing. Each test walks a table of named cases, so a
 * failure reports the case that broke.
 */
#include <gtest/gtest.h>

#include <string>

#include "api/JsonReply.h"

namespace {

// Wraps inner in depth opening brackets and as many closing ones, so Nested(2) gives "[[1]]" and
// counts as depth 2.
std::string Nested(int depth, const std::string& inner = "1") {
  return std::string(static_cast<std::size_t>(depth), '[') + inner +
         std::string(static_cast<std::size_t>(depth), ']');
}

TEST(ParseJson, RepliesNestedDeeperThanTheLimitAreUnreadable) {
  // Objects count the same as arrays. "{\"data\":" plus Nested(kMaxJsonDepth - 2, "{\"a\":1}")
  // plus "}" is 1 + (limit - 2) + 1 = limit levels deep, and one more bracket makes limit + 1. In
  // the string cases, "\\\"" is an escaped quote that keeps the string open. "\\\\" is an escaped
  // backslash, so the quote after it closes the string and the brackets that follow count.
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
    // A reply is readable exactly when the parse did not come back discarded; the call itself
    // returns normally even for 100000 levels.
    EXPECT_EQ(!value.is_discarded(), c.readable) << c.what;
  }
}

TEST(ParseJson, AnUnreadableReplyRaisesWhereItIsRead) {
  // ParseJson hands back the discarded value quietly, and the error only appears at RequireObject,
  // which is given the name of the reply being read.
  const nlohmann::json deep = api::ParseJson("{\"versao\":" + Nested(1000) + "}");
  EXPECT_THROW(api::RequireObject(deep, "update/maxversao"), api::ReplyError);
}

// What the body of a failing reply may show the operator: a JSON "mensagem" or a short text,
// on one bounded line, and nothing that is markup, other JSON or binary.
TEST(FailureReason, GivesTheServersOwnWordsOnOneBoundedLine) {
  // The long case is 150 + 1 + 150 = 301 characters. It is cut to 200 with the "..." included: 150
  // x's, a blank, 46 x's, then the three dots.
  const std::string longWord(150, 'x');
  const struct {
    const char* what;
    std::string body;
    std::string reason;
  } cases[] = {
      {"JSON mensagem", R"({"mensagem":"Registro não autorizado","codigo":7})",
       "Registro não autorizado"},
      {"mensagem trimmed", "  {\"mensagem\":\"  Aguarde \"}\r\n", "Aguarde"},
      {"mensagem as a number", R"({"mensagem":42})", "42"},
      {"escaped line breaks and controls become blanks",
       R"({"mensagem":"linha 1\r\nlinha 2\u0000\tfim"})", "linha 1 linha 2 fim"},
      {"plain text", "Servidor em manutenção\n", "Servidor em manutenção"},
      {"plain text on several lines", "Falha interna:\r\n  banco indisponível",
       "Falha interna: banco indisponível"},
      {"a long text is cut", longWord + " " + longWord,
       longWord + " " + std::string(200 - 150 - 1 - 3, 'x') + "..."},
      {"no mensagem", R"({"erro":"x"})", ""},
      {"mensagem null", R"({"mensagem":null})", ""},
      {"mensagem an object", R"({"mensagem":{"texto":"x"}})", ""},
      {"a JSON list", R"(["a","b"])", ""},
      {"JSON cut short", R"({"mensagem":"sem fim)", ""},
      {"an HTML page", "<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>", ""},
      {"XML", "<?xml version=\"1.0\"?><erro/>", ""},
      {"binary", std::string("PK\x03\x04\0\x14garbage", 12), ""},
      {"empty", "", ""},
      {"blank", " \r\n\t", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(api::FailureReason(c.body), c.reason) << c.what;
  }
}

}  // namespace
