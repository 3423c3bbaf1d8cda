#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "api/UrlEncode.h"

namespace {

TEST(EncodeUrl, PathAndQueryRules) {
  const struct {
    const char* url;
    const char* expected;
  } cases[] = {
      // A version passes unchanged.
      {"https://h/api/V1/update/nextversao?versaoatual=1.2.7.0",
       "https://h/api/V1/update/nextversao?versaoatual=1.2.7.0"},
      // Blanks become %20 in the query and in the path.
      {"https://h/api/V1/update/nextversao?versaoatual= 1.2.7.0 ",
       "https://h/api/V1/update/nextversao?versaoatual=%201.2.7.0%20"},
      {"https://h/a b/c d.zip", "https://h/a%20b/c%20d.zip"},
      // A percent sign is encoded again.
      {"https://h/x?filename=50%25.zip", "https://h/x?filename=50%2525.zip"},
      // Plus: encoded in the path, kept in the query.
      {"https://h/a+b?x=a+b", "https://h/a%2Bb?x=a+b"},
      // The fifteen special characters, in the query (plus kept there).
      {"https://h/p?v=*<>#%\"{}|\\^[]`+",
       "https://h/p?v=%2A%3C%3E%23%25%22%7B%7D%7C%5C%5E%5B%5D%60+"},
      // Slash, colon, question mark, ampersand, equals, dot, hyphen, underscore pass.
      {"https://h/download?registro=AB-12&filename=schemas/nfe.zip&",
       "https://h/download?registro=AB-12&filename=schemas/nfe.zip&"},
      {"https://h/p?a=b?c:d", "https://h/p?a=b?c:d"},
      // Non-ASCII text: its UTF-8 bytes, upper-case hexadecimal.
      {"https://h/ação?v=é", "https://h/a%C3%A7%C3%A3o?v=%C3%A9"},
      // Control characters, DEL included.
      {"https://h/p?v=a\tb\r\n", "https://h/p?v=a%09b%0D%0A"},
      {"https://h/a\x7F?v=\x7F", "https://h/a%7F?v=%7F"},
      // The host part with user, password and port is left alone.
      {"https://u:p@h:8443/a b", "https://u:p@h:8443/a%20b"},
      // A base address without its final slash runs into the endpoint path.
      {"https://h/api/V1update/ativo", "https://h/api/V1update/ativo"},
      // A fragment before any query is left as it is.
      {"https://h/p#x y", "https://h/p#x y"},
      {"https://h", "https://h"},
      // Text before "://" is a scheme only when it is made like one.
      {"svn+ssh.1-x://h p/a b", "svn+ssh.1-x://h p/a%20b"},
      {"a b/c://d e/f", "a%20b/c://d%20e/f"},
      {"1http://h/a b", "1http://h/a%20b"},
      {"://h/a b", "://h/a%20b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(api::EncodeUrl(c.url), c.expected) << c.url;
}

// A value is data: its "&", "=" and "+" must not split it, end it or become a blank.
TEST(EncodeQueryValue, SeparatorsInAValueAreEncoded) {
  const struct {
    const char* value;
    const char* expected;
  } cases[] = {
      {"schemas/nfe.zip", "schemas/nfe.zip"},
      {"versao/1.2.7.0/a&b.zip", "versao/1.2.7.0/a%26b.zip"},
      {"x=1.zip", "x%3D1.zip"},
      {"C++ runtime.dll", "C%2B%2B%20runtime.dll"},
      // The rest as in a query: "%" encoded again, "?" and ":" kept, special and non-ASCII
      // characters encoded.
      {"50%25.zip", "50%2525.zip"},
      {"a?b:c", "a?b:c"},
      {"#[ç]", "%23%5B%C3%A7%5D"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(api::EncodeQueryValue(c.value), c.expected) << c.value;
}

TEST(EncodeUrl, FuzzReproducers) {
  const struct {
    const char* file;
    const char* expected;
  } cases[] = {
      {"url-1", "http://h/a%7Fb?q=%7F"},
      {"url-2", "a%20b/c://d%20e/f%20g"},
  };
  for (const auto& c : cases) {
    const std::string url =
        testsupport::ReadFile(std::string(ATUALIZADOR_TEST_DATA) + "/reproducers/" + c.file);
    EXPECT_EQ(api::EncodeUrl(url), c.expected) << c.file;
  }
}

}  // namespace
