#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text helpers shared by every subsystem. Texts are UTF-8 throughout the core.
namespace text {

// Removes leading and trailing characters whose code is 32 or less (blanks and control
// characters), as the system trims every text it logs or sends.
std::string Trim(std::string_view s);

// Case-insensitive equality for ASCII and the Latin-1 letters (so "SÃO" equals "são").
bool SameText(std::string_view a, std::string_view b);

// Lower case for ASCII and the Latin-1 letters.
std::string LowerCase(std::string_view s);

// Decodes UTF-8 to code points; a byte that does not start a valid sequence stands for the
// Latin-1 character of the same value, so no input is lost.
std::u32string DecodeUtf8(std::string_view s);
std::string EncodeUtf8(std::u32string_view s);

// Length of the valid UTF-8 sequence at the start of bytes, which are not empty (shortest form, no
// surrogate, at most U+10FFFF), or 0 when there is none; invalidLength gets the bytes of the
// invalid sequence to replace, at least 1.
std::size_t ValidUtf8Length(std::string_view bytes, std::size_t& invalidLength);
// bytes with every invalid UTF-8 sequence replaced by one "?": a Latin-1 byte costs one, a
// cut sequence one, and each byte of a form that no valid sequence starts with one.
std::string ValidUtf8(std::string_view bytes);

// Windows code page 1252 (the ANSI code page of a Brazilian Windows) to UTF-8. The five bytes
// the page leaves undefined stand for the control characters of the same value, as Windows
// reads them.
std::string Cp1252ToUtf8(std::string_view bytes);

// Decimal integer of 32 bits, optional sign, nothing else around it.
bool ParseInt32(std::string_view s, int& out);

}  // namespace text
