#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How typed settings are written as text and read back. The configuration file and the
// user-settings store keep every value as text and share these rules.
namespace config {

// A money amount with four decimal places, held in units of 1/10000 as the ERP keeps it.
struct Currency {
  std::int64_t Scaled = 0;

  friend bool operator==(const Currency&, const Currency&) = default;
};

// Integers are written in decimal.
std::string IntegerText(int value);
// A text of more than two characters starting "0x" or "0X" is hexadecimal (up to 32 bits,
// the top bit giving a negative number as on Windows); anything else must be a decimal
// integer. A text that is neither gives defaultValue.
int IntegerFromText(std::string_view text, int defaultValue);

// Booleans are written "1"/"0" and read as an integer (default 1 or 0) that is true unless 0.
std::string BoolText(bool value);
bool BoolFromText(std::string_view text, bool defaultValue);

// A decimal number with separator before the decimals, without trailing zeros ("12,5", "0").
std::string CurrencyText(Currency value, std::string_view separator);
// Reads what CurrencyText writes: optional sign, digits, then optionally separator and one to
// four digits. Anything else, or a value out of range, gives nothing.
std::optional<Currency> CurrencyFromText(std::string_view text, std::string_view separator);

// The decimal separator of the machine's number format (LC_NUMERIC).
std::string LocaleDecimalSeparator();

}  // namespace config
