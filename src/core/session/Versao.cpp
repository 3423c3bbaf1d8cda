/*
 * Supplies this program's version and compares two version texts piece by piece. Each text is cut
 * at fixed positions into four numbers. The comparison only reads those numbers, so separator
 * characters never matter.
 */
#include "session/Versao.h"

#include <array>
#include <charconv>

#include "platform/Executable.h"
#include "session/Version.h"

namespace session {
namespace {

long long ReadNumber(std::string_view whole, std::string_view piece) {
  long long value = 0;
  const char* first = piece.data();
  const char* last = piece.data() + piece.size();
  // An optional sign is accepted, as a decimal conversion would.
  if (!piece.empty() && piece.front() == '+') ++first;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  // The whole piece must be consumed, so "1a" or an empty piece raises the error naming both the
  // piece and the full text.
  if (piece.empty() || ec != std::errc() || ptr != last) {
    throw VersionConversionError("'" + std::string(piece) +
                                 "' is not a valid integer value (versão \"" + std::string(whole) +
                                 "\")");
  }
  return value;
}

std::array<long long, 4> Pieces(std::string_view version) {
  // A start past the end gives an empty piece, so "1.2" has an empty third piece and raises an
  // error; substr shortens a length that runs past the end.
  const auto at = [&](size_t position, size_t length) {
    return position < version.size() ? version.substr(position, length) : std::string_view();
  };
  return {ReadNumber(version, at(0, 1)), ReadNumber(version, at(2, 1)),
          ReadNumber(version, at(4, 1)), ReadNumber(version, at(6, std::string_view::npos))};
}

}  // namespace

std::string GetVersaoExe() {
  return platform::OwnFileVersion().value_or(kVersaoAtualizador);
}

bool VersaoMenor(std::string_view a, std::string_view b) {
  const std::array<long long, 4> pa = Pieces(a);
  const std::array<long long, 4> pb = Pieces(b);
  for (size_t i = 0; i < pa.size(); ++i) {
    if (pa[i] < pb[i]) return true;
  }
  return false;
}

}  // namespace session
