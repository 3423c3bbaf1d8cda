// The character set conversions and the password scramble. The first byte picks the
// conversion. Text converted to UTF-8 is valid UTF-8 with at most one character per input
// unit (a bad unit costs one "?", never the units after it); valid UTF-8 survives a trip
// through UTF-16 unchanged.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "config/Cripto.h"
#include "platform/Charset.h"

namespace {

using platform::Convert;

void FromUnits(std::string_view input, const char* charset, std::size_t unit) {
  const std::string utf8 = Convert(input, charset, "UTF-8");
  FUZZ_CHECK(fuzz::IsValidUtf8(utf8));
  FUZZ_CHECK(fuzz::CodePoints(utf8) <= (input.size() + unit - 1) / unit);
}

void FromUtf8(std::string_view input, const char* charset) {
  const std::string valid = Convert(input, "UTF-8", "UTF-8");
  FUZZ_CHECK(fuzz::IsValidUtf8(valid));
  FUZZ_CHECK(fuzz::CodePoints(valid) <= input.size());
  if (fuzz::IsValidUtf8(input)) FUZZ_CHECK(valid == input);
  const std::string converted = Convert(input, "UTF-8", charset);
  const std::string back = Convert(converted, charset, "UTF-8");
  FUZZ_CHECK(fuzz::IsValidUtf8(back));
  if (std::string_view(charset).starts_with("UTF")) FUZZ_CHECK(back == valid);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 7) {
    case 0:
      FromUnits(input, "UTF-16LE", 2);
      break;
    case 1:
      FromUnits(input, "UTF-16BE", 2);
      break;
    case 2:
      FromUnits(input, "CP1252", 1);
      break;
    case 3:
      FromUtf8(input, "UTF-16LE");
      break;
    case 4:
      FromUtf8(input, "ISO-8859-1");
      break;
    case 5:
      FromUnits(input, "UTF-8", 1);
      FromUnits(input, platform::LocaleCharset().c_str(), 1);
      (void)platform::ToLocale(input);
      break;
    default: {
      const std::string scrambled = config::Cripto(input);
      FUZZ_CHECK(fuzz::IsValidUtf8(scrambled));
      FUZZ_CHECK(fuzz::IsValidUtf8(config::Decripto(input)));
      if (fuzz::IsValidUtf8(input)) {
        FUZZ_CHECK(fuzz::CodePoints(scrambled) == fuzz::CodePoints(input));
      }
      break;
    }
  }
  return 0;
}
