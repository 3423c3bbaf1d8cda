// The request URL encoder. Past the scheme and host part, the result holds only printable
// ASCII that needs no encoding or "%XX" escapes, and decoding those escapes gives the input back.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "api/UrlEncode.h"

namespace {

constexpr std::string_view kEncoded = "*<>#%\"{}|\\^[]`";

bool IsScheme(std::string_view s) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  return !s.empty() && letter(s.front()) && std::all_of(s.begin(), s.end(), [&](char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const std::string encoded = api::EncodeUrl(url);
  // A fragment passes as it is; only URLs without one are checked further.
  if (url.find('#') != std::string_view::npos) return 0;
  std::size_t prefix = 0;
  const auto query = url.find('?');
  const std::string_view beforeQuery = url.substr(0, query);
  if (const auto scheme = beforeQuery.find("://");
      scheme != std::string_view::npos && IsScheme(beforeQuery.substr(0, scheme))) {
    prefix = std::min(beforeQuery.find('/', scheme + 3), beforeQuery.size());
  }
  FUZZ_CHECK(encoded.compare(0, prefix, url.substr(0, prefix)) == 0);
  std::string decoded;
  bool inQuery = false;
  for (std::size_t i = prefix; i < encoded.size(); ++i) {
    const char c = encoded[i];
    const auto byte = static_cast<unsigned char>(c);
    FUZZ_CHECK(byte > 32 && byte < 127);
    if (c == '%') {
      FUZZ_CHECK(i + 2 < encoded.size());
      const int high = HexValue(encoded[i + 1]);
      const int low = HexValue(encoded[i + 2]);
      FUZZ_CHECK(high >= 0 && low >= 0);
      decoded.push_back(static_cast<char>(high * 16 + low));
      i += 2;
      continue;
    }
    FUZZ_CHECK(kEncoded.find(c) == std::string_view::npos);
    FUZZ_CHECK(c != '+' || inQuery);
    if (c == '?') inQuery = true;
    decoded.push_back(c);
  }
  FUZZ_CHECK(decoded == url.substr(prefix));
  return 0;
}
