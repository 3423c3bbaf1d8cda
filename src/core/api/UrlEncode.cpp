#include "api/UrlEncode.h"

#include <algorithm>

namespace api {
namespace {

constexpr std::string_view kAlwaysEncoded = "*<>#%\"{}|\\^[]`";

// Percent-encodes part by the rule of every part, and also each character of alsoEncoded.
std::string Encode(std::string_view part, std::string_view alsoEncoded) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(part.size());
  for (char ch : part) {
    const auto byte = static_cast<unsigned char>(ch);
    const bool encode = byte <= 32 || byte >= 127 ||
                        kAlwaysEncoded.find(ch) != std::string_view::npos ||
                        alsoEncoded.find(ch) != std::string_view::npos;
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

// A scheme is a letter followed by letters, digits, "+", "-" and ".".
bool IsScheme(std::string_view text) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (text.empty() || !letter(text.front())) return false;
  return std::all_of(text.begin(), text.end(), [&](char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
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
  // Scheme and host part ("user:password@host:port") stay as they are. Text before "://" that
  // is no scheme is part of the path.
  std::string_view prefix;
  if (const auto scheme = url.find("://");
      scheme != std::string_view::npos && IsScheme(url.substr(0, scheme))) {
    const auto pathStart = url.find('/', scheme + 3);
    const auto end = pathStart == std::string_view::npos ? url.size() : pathStart;
    prefix = url.substr(0, end);
    url = url.substr(end);
  }
  std::string result(prefix);
  result += Encode(url, "+");
  if (hasFragment) {
    result += '#';
    result += fragment;
  }
  if (hasQuery) {
    result += '?';
    result += Encode(query, "");
  }
  return result;
}

std::string EncodeQueryValue(std::string_view value) {
  return Encode(value, "&=+");
}

}  // namespace api
