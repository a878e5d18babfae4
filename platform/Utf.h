// UTF-16 <-> UTF-8 conversion for the wide-character stand-ins: host strings
// and file specifications hold UTF-16, Linux file names and the registry text
// are UTF-8.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// One UTF-16 unit, as the host's wide strings hold it.
using WChar = unsigned short;

// Length of a NUL-terminated UTF-16 text (0 for null).
size_t wideLength(const WChar* text);

// Copies a NUL-terminated UTF-16 text (empty for null).
std::u16string wideString(const WChar* text);

// Converts UTF-16 to UTF-8. Linux file names may hold bytes that are not
// UTF-8; utf8ToUtf16 keeps each such byte B as the unpaired surrogate
// 0xDC00 + B, and this converts those back to the raw byte, so any name
// read from a folder names the same file after the round trip. Other
// unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(const std::u16string& text);
std::string utf16ToUtf8(const WChar* text);

// Converts UTF-8 to UTF-16; every byte that is not part of a valid UTF-8
// sequence becomes the unpaired surrogate 0xDC00 + byte (see above).
std::u16string utf8ToUtf16(const std::string& text);

}  // namespace platform
