#pragma once

#include <string>
#include <string_view>

namespace text {

// Standard-alphabet Base64 to bytes; characters outside the alphabet (line breaks, blanks)
// are skipped and padding ends the data.
std::string DecodeBase64(std::string_view encoded);

}  // namespace text
