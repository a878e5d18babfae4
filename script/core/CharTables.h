// The generated tables behind the character classes: per-page bitmaps
// (most significant bit first; page index 0xFF means no map) and the
// case mappings of Unicode 3.0 that the range rules of CharClasses.cpp miss or
// get wrong, as {unit, mapping} sorted by unit.
#pragma once

#include <cstdint>

#include "script/core/Base.h"

extern const uint8_t kLetterBits[][32];
extern const uint8_t kLetterPage[256];
extern const uint8_t kIdentifierPartBits[][32];
extern const uint8_t kIdentifierPartPage[256];
extern const int kUpperCaseFixesCount;
extern const sUniChar kUpperCaseFixes[][2];
extern const int kLowerCaseFixesCount;
extern const sUniChar kLowerCaseFixes[][2];
