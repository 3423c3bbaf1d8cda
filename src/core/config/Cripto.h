#pragma once

#include <string>
#include <string_view>

// The character-shift scramble of stored passwords and of the control-database dump. It hides
// a text from a casual look; it is not encryption.
namespace config {

// Each character (UTF-8 code point) is reduced to its low 8 bits and shifted up.
std::string Cripto(std::string_view text);
// Each character is shifted back. The low-8-bit reduction is left out on purpose: with it, a
// character whose shifted code passes 255 ("ú", "ü", "ÿ") would not come back. A code that
// lands on a UTF-16 surrogate (only from text that Cripto did not make) gives U+FFFD.
std::string Decripto(std::string_view text);

// fill repeated in front of text up to width characters; a longer text is cut to its first
// width characters (PadLeft("12345", 4, '0') is "1234").
std::string PadLeft(std::string_view text, int width, char fill);

}  // namespace config
