// Heap-string helpers, ASCII case folding and template matching. Case is
// folded over ASCII only (no locale), and every byte is read as unsigned.
#pragma once

#include "engine/HTUtils.h"

// ASCII-only character classes and folding on a byte (any value 0..255 or EOF).
inline int HTAscii_tolower(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
inline int HTAscii_toupper(int c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }
inline bool HTAscii_isdigit(int c) { return c >= '0' && c <= '9'; }
inline bool HTAscii_isalpha(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool HTAscii_isalnum(int c) { return HTAscii_isdigit(c) || HTAscii_isalpha(c); }
inline bool HTAscii_isxdigit(int c) { return HTAscii_isdigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// Space, tab, LF, VT, FF, CR (the C locale's white space).
inline bool HTAscii_isspace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Frees *destination and stores a heap copy of source (null for a null
// source); returns *destination ("HTSACopy").
char* HTSACopy(char** destination, const char* source);
// Appends a non-empty source to *destination (a copy when it is null);
// returns *destination ("HTSACat").
char* HTSACat(char** destination, const char* source);

// Case-insensitive compare: lower(a) - lower(b) at the first difference, 0
// when both end together, 1 when b ends first, -1 when a ends first.
int strcasecomp(const char* a, const char* b);
// At most n bytes: the raw byte difference where either string ends, else
// lower(a) - lower(b) at the first difference, 0 after n equal bytes.
int strncasecomp(const char* a, const char* b, int n);

// Template match: the template's characters must equal the name's from the
// start; a match when both end together (pointer to the name's end) or when
// the template reaches "*" (pointer to the rest of the name). Null otherwise.
char* HTStrMatch(const char* tmplate, const char* name);
// The same ignoring case.
char* HTStrCaseMatch(const char* tmplate, const char* name);
