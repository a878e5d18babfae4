// The generated tables behind the character classes: per-page bitmaps
// (most significant bit first; page index 0xFF means no map) and the
// upper-case/lower-case pairs that the range rules of the case mapping miss.
#pragma once

#include <cstdint>

#include "script/core/Base.h"

extern const uint8_t kLetterBits[][32];
extern const uint8_t kLetterPage[256];
extern const uint8_t kIdentifierPartBits[][32];
extern const uint8_t kIdentifierPartPage[256];
extern const int kCasePairCount;
extern const sUniChar kCasePairs[][2];  // {upper, lower}
