/*
 * Turns Base64 text into bytes by collecting six bits per alphabet character and releasing a byte
 * each time eight are held.
 */
#include "text/Base64.h"

namespace text {
namespace {

int SextetOf(char ch) {
  if (ch >= 'A' && ch <= 'Z') return ch - 'A';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9') return ch - '0' + 52;
  if (ch == '+') return 62;
  if (ch == '/') return 63;
  return -1;
}

}  // namespace

std::string DecodeBase64(std::string_view encoded) {
  std::string bytes;
  // The reserve is an estimate only: skipped characters make the result shorter.
  bytes.reserve(encoded.size() * 3 / 4);
  unsigned buffer = 0;
  int bits = 0;
  for (char ch : encoded) {
    if (ch == '=') break;
    const int sextet = SextetOf(ch);
    if (sextet < 0) continue;
    buffer = (buffer << 6) | static_cast<unsigned>(sextet);
    bits += 6;
    // Four characters give 24 bits and three bytes; two characters give 12 bits, so one byte comes
    // out and the remaining four bits are dropped.
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return bytes;
}

}  // namespace text
