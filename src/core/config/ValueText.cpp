/*
 * Converts typed setting values to text and back: integers (decimal or "0x" hexadecimal), booleans
 * as "1"/"0", and money amounts held as a count of 1/10000 units. Readers never fail loudly:
 * integer and boolean readers fall back to the caller's default, and the currency reader returns
 * nothing. CurrencyText and CurrencyFromText share kScale and kDecimals, so both sides agree on
 * four decimal places.
 */
#include "config/ValueText.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "platform/LocaleFormats.h"
#include "text/Text.h"

namespace config {
namespace {

// One whole unit is 10000 scaled steps, which matches the kDecimals digits written after the
// separator.
constexpr std::int64_t kScale = 10000;
constexpr std::size_t kDecimals = 4;

// An empty text is rejected, so a bare sign or a separator with no digits after it fails to read.
bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::string IntegerText(int value) {
  return std::to_string(value);
}

int IntegerFromText(std::string_view text, int defaultValue) {
  // Hexadecimal is read as unsigned up to 0xFFFFFFFF and then taken as 32 bits: "0xFFFFFFFF" gives
  // -1, while "0x100000000" or "0x12g" gives defaultValue.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const std::string_view digits = text.substr(2);
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (ec != std::errc() || ptr != digits.data() + digits.size() ||
        value > std::numeric_limits<std::uint32_t>::max()) {
      return defaultValue;
    }
    return static_cast<int>(static_cast<std::uint32_t>(value));
  }
  int value = 0;
  return text::ParseInt32(text, value) ? value : defaultValue;
}

std::string BoolText(bool value) {
  return value ? "1" : "0";
}

bool BoolFromText(std::string_view text, bool defaultValue) {
  // The default passes through as 1 or 0, so an unreadable text gives it back; any non-zero number
  // reads as true, "0x10" included.
  return IntegerFromText(text, defaultValue ? 1 : 0) != 0;
}

std::string CurrencyText(Currency value, std::string_view separator) {
  // Unsigned arithmetic so that the most negative amount has a magnitude too.
  const bool negative = value.Scaled < 0;
  // Negating in unsigned arithmetic wraps modulo 2^64, so Scaled -125000 gives magnitude 125000.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value.Scaled) : value.Scaled;
  std::string result = (negative ? "-" : "") + std::to_string(magnitude / kScale);
  std::string decimals = std::to_string(magnitude % kScale);
  // A whole amount has no decimal part at all: Scaled 120000 is written "12".
  if (decimals != "0") {
    // Scaled 120500 leaves remainder 500, which is padded to "0500" and has its trailing zeros cut
    // to "05", giving "12,05" with a comma separator.
    decimals.insert(0, kDecimals - decimals.size(), '0');
    decimals.erase(decimals.find_last_not_of('0') + 1);
    result.append(separator).append(decimals);
  }
  return result;
}

std::optional<Currency> CurrencyFromText(std::string_view text, std::string_view separator) {
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  std::string_view whole = text;
  std::string_view decimals;
  // With an empty separator, no decimal part is looked for, so the whole text must be digits.
  if (const auto sep = separator.empty() ? std::string_view::npos : text.find(separator);
      sep != std::string_view::npos) {
    whole = text.substr(0, sep);
    decimals = text.substr(sep + separator.size());
    if (!AllDigits(decimals) || decimals.size() > kDecimals) return std::nullopt;
  }
  if (!AllDigits(whole)) return std::nullopt;
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  std::uint64_t units = 0;
  const auto [ptr, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), units);
  // Bounding units by limit / kScale keeps units * kScale + fraction from wrapping past 2^64; the
  // exact limit is checked once the fraction has been added.
  if (ec != std::errc() || units > limit / kScale) return std::nullopt;
  std::uint64_t fraction = 0;
  for (std::size_t i = 0; i < kDecimals; ++i) {
    // Missing decimals count as zeros on the right: "5" gives 5000 steps and "05" gives 500.
    fraction = fraction * 10 + (i < decimals.size() ? static_cast<unsigned>(decimals[i] - '0') : 0);
  }
  const std::uint64_t magnitude = units * kScale + fraction;
  if (magnitude > limit) return std::nullopt;
  // Conversion to a signed type wraps modulo 2^64, which gives the most negative amount too.
  return Currency{static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude)};
}

std::string LocaleDecimalSeparator() {
  const std::string separator = platform::DecimalSeparator();
  // A platform that reports no separator falls back to ".".
  return separator.empty() ? "." : separator;
}

}  // namespace config
