#pragma once

#include <string>
#include <string_view>

namespace api {

// Percent-encodes a complete request URL the way the update server expects it: the path and
// the document lose blanks, control characters (DEL included), non-ASCII characters and
// fifteen special characters to %XX of their UTF-8 bytes; the query does the same but keeps
// "+". The scheme, the host part and a fragment pass unchanged; text before "://" that is no
// scheme belongs to the path. A "%" already present is encoded again.
std::string EncodeUrl(std::string_view url);

// One value of a query, encoded as EncodeUrl encodes a query, and "&", "=" and "+" as well:
// in the value they are data, not the query's separators or an encoded blank. Appended to a
// URL already encoded.
std::string EncodeQueryValue(std::string_view value);

}  // namespace api
