#include "api/UrlEncode.h"

namespace api {
namespace {

constexpr std::string_view kAlwaysEncoded = "*<>#%\"{}|\\^[]`";

std::string Encode(std::string_view part, bool keepPlus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(part.size());
  for (char ch : part) {
    const auto byte = static_cast<unsigned char>(ch);
    const bool encode = byte <= 32 || byte >= 128 ||
                        kAlwaysEncoded.find(ch) != std::string_view::npos ||
                        (ch == '+' && !keepPlus);
    if (encode) {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

}  // namespace

std::string EncodeUrl(std::string_view url) {
  // The query runs from the first "?"; a "#" inside it is data, not a fragment.
  std::string_view query;
  bool hasQuery = false;
  if (const auto mark = url.find('?'); mark != std::string_view::npos) {
    query = url.substr(mark + 1);
    url = url.substr(0, mark);
    hasQuery = true;
  }
  std::string_view fragment;
  bool hasFragment = false;
  if (const auto hash = url.find('#'); hash != std::string_view::npos) {
    fragment = url.substr(hash + 1);
    url = url.substr(0, hash);
    hasFragment = true;
  }
  // Scheme and host part ("user:password@host:port") stay as they are.
  std::string_view prefix;
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
    const auto pathStart = url.find('/', scheme + 3);
    const auto end = pathStart == std::string_view::npos ? url.size() : pathStart;
    prefix = url.substr(0, end);
    url = url.substr(end);
  }
  std::string result(prefix);
  result += Encode(url, false);
  if (hasFragment) {
    result += '#';
    result += fragment;
  }
  if (hasQuery) {
    result += '?';
    result += Encode(query, true);
  }
  return result;
}

}  // namespace api
