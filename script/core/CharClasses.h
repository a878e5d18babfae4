// Unicode character classes and case mapping of single UTF-16 units, from
// fixed tables (the identifier classes follow Unicode 3.0).
#pragma once

#include "script/core/Base.h"

bool isUniWhiteSpace(sUniChar c);
bool isUniFormatControl(sUniChar c);
// '$', '_' and the letters of the Basic Multilingual Plane.
bool isUniLetter(sUniChar c);
// A letter, or a digit, combining mark or connector punctuation.
bool isUniIdentifierPart(sUniChar c);
sUniChar uniToLower(sUniChar c);
sUniChar uniToUpper(sUniChar c);
// true when uniToLower changes the unit.
bool isUniUpper(sUniChar c);
