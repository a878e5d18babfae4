// URL parsing: cutting an address into its parts and resolving it against a
// related address (RFC 3986 section 5.2 in the engine's simplified form),
// canonicalising URLs, relative references, unescaping, temporary names.
#pragma once

#include "engine/HTUtils.h"

// Wanted parts of HTParse (combinable).
constexpr int PARSE_ACCESS = 16;      // the scheme
constexpr int PARSE_HOST = 8;         // user information, host and port
constexpr int PARSE_PATH = 4;         // path and query
constexpr int PARSE_ANCHOR = 2;       // fragment
constexpr int PARSE_PUNCTUATION = 1;  // the ":", "//", "/" and "#" that join them
constexpr int PARSE_VIEW = PARSE_ACCESS | PARSE_HOST | PARSE_PATH | PARSE_PUNCTUATION;  // 29
constexpr int PARSE_ALL = 31;

// The wanted parts of address, missing parts taken from related (null is
// empty), as a heap string ("parse space"); null for a null address.
char* HTParse(const char* address, const char* related, int wanted);

// Simplifies the heap URL *url in place: scheme and host lower-cased, the
// host's trailing dot and the scheme's default port dropped, "." and ".."
// segments resolved and "//" runs folded in the path (not in the query or
// fragment). Returns *url.
char* HTSimplify(char** url);

// The address written relative to related, as a heap string ("HTRelative").
char* HTRelative(const char* address, const char* related);

// Decodes "%XY" escapes (two hexadecimal digits) in place; other "%" stay.
char* HTUnEscape(char* string);

// A fresh temporary file name, as a heap string: inside folder when given
// (a "/" joins them when the folder does not end in "/" or "\"), else in the
// system's temporary folder ("HTGetTmpFileName"). No file is made.
char* HTGetTmpFileName(const char* folder);
